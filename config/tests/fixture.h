// A configuration directory and a delta directory of their own for each
// test, and a context pointed at them.
#pragma once

#include "uci.h"

#include <gtest/gtest.h>
#include <string>

class store_test : public ::testing::Test
{
      protected:
	void SetUp() override;
	void TearDown() override;

	void write_package(const std::string &name, const std::string &text);
	std::string read_package(const std::string &name) const;
	std::string read_delta(const std::string &name) const;
	bool delta_exists(const std::string &name) const;

	// A fresh context on the same directories, as a second process.
	uci_context *new_context() const;
	// The package as it reads now, in the file format.
	std::string exported(uci_context *ctx, const std::string &name);
	// Runs a change such as "network.lan.proto=dhcp" through fn and
	// saves it; returns the store's code.
	int change(uci_context *ctx, int (*fn)(uci_context *, uci_ptr *), const std::string &address);
	int commit(uci_context *ctx, const std::string &name);

	std::string root, confdir, savedir;
	uci_context *ctx = nullptr;
};

std::string read_file(const std::string &path);

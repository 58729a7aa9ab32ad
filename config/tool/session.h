// What every command of the tool works with: the store's context and
// whether errors are to be printed.
#pragma once

#include "uci.h"

#include <string>
#include <vector>

struct session {
	uci_context *ctx;
	bool quiet;
};

using arguments = std::vector<std::string>;

// "uci: <the store's message>" on standard error, unless quiet.
void report_error(const session &s);
void report(const session &s, const char *text);

struct command {
	const char *name;
	int min_args;
	int max_args;
	// 0 on success; a failure has been reported already.
	int (*run)(session &s, const arguments &args);
};

const command *find_command(const std::string &name);
void print_usage();

int run_batch(session &s, const arguments &args);
int run_show(session &s, const arguments &args);
int run_get(session &s, const arguments &args);
int run_commit(session &s, const arguments &args);
int run_set(session &s, const arguments &args);
int run_add(session &s, const arguments &args);
int run_add_list(session &s, const arguments &args);
int run_delete(session &s, const arguments &args);

// Package names of the configuration directory, sorted.
std::vector<std::string> list_packages(const session &s);

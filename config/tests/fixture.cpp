/*
 * Gives each test a scratch directory under /tmp and helpers that work on it, some through the
 * library and some straight on the files. The helpers build their paths from the members SetUp
 * fills in, so it must run first. change and commit stop at the first call that fails and return
 * its code.
 */
#include "fixture.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

// A file that cannot be opened reads as an empty string.
std::string read_file(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream ss;
	ss << in.rdbuf();
	return ss.str();
}

void store_test::SetUp()
{
	char tmpl[] = "/tmp/uci-test-XXXXXX";
	ASSERT_NE(mkdtemp(tmpl), nullptr);
	root = tmpl;
	confdir = root + "/config";
	// The delta directory is named but not made, so the first save in a test has to create it.
	savedir = root + "/delta";
	ASSERT_EQ(mkdir(confdir.c_str(), 0755), 0);
	ctx = new_context();
}

void store_test::TearDown()
{
	uci_free_context(ctx);
	std::string cmd = "rm -rf '" + root + "'";
	if (system(cmd.c_str()) != 0)
		ADD_FAILURE() << "cannot remove " << root;
}

uci_context *store_test::new_context() const
{
	uci_context *c = uci_alloc_context();
	uci_set_confdir(c, confdir.c_str());
	uci_set_savedir(c, savedir.c_str());
	return c;
}

void store_test::write_package(const std::string &name, const std::string &text)
{
	std::ofstream out(confdir + "/" + name, std::ios::binary | std::ios::trunc);
	out << text;
}

std::string store_test::read_package(const std::string &name) const
{
	return read_file(confdir + "/" + name);
}

std::string store_test::read_delta(const std::string &name) const
{
	return read_file(savedir + "/" + name);
}

bool store_test::delta_exists(const std::string &name) const
{
	return access((savedir + "/" + name).c_str(), F_OK) == 0;
}

std::string store_test::exported(uci_context *c, const std::string &name)
{
	uci_package *p = nullptr;
	// A failed load becomes text such as "<error 5>", which a test can compare like any other
	// result.
	if (uci_load(c, name.c_str(), &p) != UCI_OK)
		return "<error " + std::to_string(uci_last_error(c)) + ">";
	char *text = nullptr;
	size_t len = 0;
	if (uci_export(c, p, &text, &len) != UCI_OK)
		return "<export error>";
	std::string out(text, len);
	free(text);
	return out;
}

int store_test::change(uci_context *c, int (*fn)(uci_context *, uci_ptr *), const std::string &address)
{
	// The lookup takes a writable char pointer, so it gets a copy that lives until the save is
	// done.
	std::string buf = address;
	uci_ptr ptr;
	if (int rc = uci_lookup_ptr(c, &ptr, buf.data(), true); rc != UCI_OK)
		return rc;
	if (int rc = fn(c, &ptr); rc != UCI_OK)
		return rc;
	return uci_save(c, ptr.p);
}

int store_test::commit(uci_context *c, const std::string &name)
{
	uci_package *p;
	if (int rc = uci_load(c, name.c_str(), &p); rc != UCI_OK)
		return rc;
	return uci_commit(c, &p);
}

// The table of commands and the usage text.
#include "session.h"

#include <cstdio>
#include <strings.h>

// The bounds count the words after the command's name, so commit (0, 1) takes no package or one.
// Callers check them before run, which is why run_add can use args[0] and args[1] unchecked.
static const command commands[] = {
        {"batch", 0, 0, run_batch},   {"add", 2, 2, run_add},       {"add_list", 1, 1, run_add_list},
        {"commit", 0, 1, run_commit}, {"delete", 1, 1, run_delete}, {"get", 1, 1, run_get},
        {"set", 1, 1, run_set},       {"show", 0, 1, run_show},
};

// Case is ignored, so "SET" finds set. The result points into the static table and never needs
// freeing; an unknown name gives nullptr.
const command *find_command(const std::string &name)
{
	for (const command &c : commands)
		if (strcasecmp(c.name, name.c_str()) == 0)
			return &c;
	return nullptr;
}

void print_usage()
{
	fputs("Usage: uci [-q] <command> [<arguments>]\n"
	      "\n"
	      "Commands:\n"
	      "\tbatch\n"
	      "\tadd      <package> <type>\n"
	      "\tadd_list <package>.<section>.<option>=<value>\n"
	      "\tcommit   [<package>]\n"
	      "\tdelete   <package>.<section>[.<option>]\n"
	      "\tget      <package>.<section>[.<option>]\n"
	      "\tset      <package>.<section>[.<option>]=<value>\n"
	      "\tshow     [<package>[.<section>[.<option>]]]\n"
	      "\n"
	      "Options:\n"
	      "\t-q       quiet mode (no error messages)\n",
	      stderr);
}

void report_error(const session &s)
{
	if (!s.quiet)
		uci_perror(s.ctx, "uci");
}

// For failures the caller has to word itself, such as a wrong number of arguments in a batch line.
void report(const session &s, const char *text)
{
	if (!s.quiet)
		fprintf(stderr, "uci: %s\n", text);
}

// The read commands: get prints one value, show prints addresses with
// their values, one a line, anonymous sections as @type[index].
#include "names.h"
#include "session.h"

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <algorithm>

using namespace uci_core;

namespace
{

// Writes the text as one word that the batch grammar reads back unchanged. A quote cannot be
// escaped inside single quotes, so each one closes the quoting, adds \' and reopens it: it's
// becomes 'it'\''s'.
void print_quoted(const char *text)
{
	putchar('\'');
	for (const char *c = text; *c; c++) {
		if (*c == '\'')
			fputs("'\\''", stdout);
		else
			putchar(*c);
	}
	putchar('\'');
}

std::string section_ref(const uci_section *s)
{
	if (!s->anonymous)
		return s->e.name;
	// The index counts earlier sections of the same type, named ones included: with rule, zone,
	// rule in the package, an anonymous third section is @rule[1].
	long n = 0;
	uci_element *e;
	uci_foreach_element(&s->package->sections, e)
	{
		if (uci_to_section(e) == s)
			break;
		if (strcmp(uci_to_section(e)->type, s->type) == 0)
			n++;
	}
	return std::string("@") + s->type + "[" + std::to_string(n) + "]";
}

// A list goes on one line as separately quoted items, so 'a b' 'c' is two items and a space within
// an item stays distinguishable.
void show_option(const std::string &prefix, const uci_option *o)
{
	printf("%s.%s=", prefix.c_str(), o->e.name);
	if (o->type == UCI_TYPE_STRING) {
		print_quoted(o->v.string);
	} else {
		uci_element *item;
		bool first = true;
		uci_foreach_element(&o->v.list, item)
		{
			if (!first)
				putchar(' ');
			print_quoted(item->name);
			first = false;
		}
	}
	putchar('\n');
}

void show_section(const uci_section *s, bool with_options)
{
	std::string prefix = std::string(s->package->e.name) + "." + section_ref(s);
	printf("%s=%s\n", prefix.c_str(), s->type);
	if (!with_options)
		return;
	uci_element *e;
	uci_foreach_element(&s->options, e) show_option(prefix, uci_to_option(e));
}

void show_package(const uci_package *p)
{
	uci_element *e;
	uci_foreach_element(&p->sections, e) show_section(uci_to_section(e), true);
}

// The address is taken by value because the lookup wants a writable buffer; the caller's string
// stays as it was.
int show_address(session &s, std::string address)
{
	uci_ptr ptr;
	if (uci_lookup_ptr(s.ctx, &ptr, address.data(), true) != UCI_OK || ptr.value) {
		// A lookup that succeeded on an address with =value has set no error to print, so this
		// case needs its own message.
		if (ptr.value && uci_last_error(s.ctx) == UCI_OK)
			report(s, "Invalid argument");
		else
			report_error(s);
		return 1;
	}
	// A lookup can return UCI_OK without having found the element; this flag tells whether it did,
	// and the pointers below are used only after it.
	if (!(ptr.flags & UCI_LOOKUP_COMPLETE)) {
		report(s, uci_strerror(UCI_ERR_NOTFOUND));
		return 1;
	}
	if (ptr.o)
		show_option(std::string(ptr.p->e.name) + "." + section_ref(ptr.s), ptr.o);
	else if (ptr.s)
		show_section(ptr.s, true);
	else
		show_package(ptr.p);
	return 0;
}

} // namespace

// A directory that cannot be opened gives an empty list, not an error.
std::vector<std::string> list_packages(const session &s)
{
	std::vector<std::string> names;
	DIR *dir = opendir(uci_get_confdir(s.ctx));
	if (!dir)
		return names;
	while (dirent *d = readdir(dir)) {
		// Dot files are commits in progress; other names outside the
		// alphabet (editor backups) cannot be packages.
		if (!valid_package_name(d->d_name))
			continue;
		std::string path = std::string(uci_get_confdir(s.ctx)) + "/" + d->d_name;
		struct stat st;
		// stat follows symbolic links, so a link to a regular file counts as a package.
		if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
			names.emplace_back(d->d_name);
	}
	closedir(dir);
	// readdir promises no order; sorting keeps the output stable between runs.
	std::sort(names.begin(), names.end());
	return names;
}

int run_show(session &s, const arguments &args)
{
	if (!args.empty())
		return show_address(s, args[0]);
	int rc = 0;
	for (const std::string &name : list_packages(s))
		rc |= show_address(s, name);
	return rc;
}

int run_get(session &s, const arguments &args)
{
	std::string address = args[0];
	uci_ptr ptr;
	if (uci_lookup_ptr(s.ctx, &ptr, address.data(), true) != UCI_OK) {
		report_error(s);
		return 1;
	}
	// A whole package has no single value to print. Turning it away here also means that a
	// complete result without an option has a section, which the type output below relies on.
	if (ptr.value || ptr.target == UCI_TYPE_PACKAGE) {
		report(s, uci_strerror(UCI_ERR_INVAL));
		return 1;
	}
	if (!(ptr.flags & UCI_LOOKUP_COMPLETE)) {
		report(s, uci_strerror(UCI_ERR_NOTFOUND));
		return 1;
	}
	if (!ptr.o) {
		printf("%s\n", ptr.s->type);
	} else if (ptr.o->type == UCI_TYPE_STRING) {
		printf("%s\n", ptr.o->v.string);
	} else {
		uci_element *item;
		bool first = true;
		uci_foreach_element(&ptr.o->v.list, item)
		{
			printf(first ? "%s" : " %s", item->name);
			first = false;
		}
		putchar('\n');
	}
	return 0;
}

// Changes, staging and commit through the library, as separate processes
// see them: every check reads back through a fresh context.
#include "fixture.h"

#include "delta.h"
#include "names.h"

#include <cstring>
#include <fcntl.h>
#include <set>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace uci_core;

namespace
{

// Already in the writer's canonical form, so an export without changes must equal it byte for
// byte. Of the four sections, @[0] is loopback, @[-1] is lan, @device[0] is br-lan and @device[-1]
// is eth1; the tests below rely on these positions.
const char *const base_network = "config interface 'loopback'\n"
                                 "\toption device 'lo'\n"
                                 "\n"
                                 "config device\n"
                                 "\toption name 'br-lan'\n"
                                 "\tlist ports 'eth0'\n"
                                 "\n"
                                 "config device\n"
                                 "\toption name 'eth1'\n"
                                 "\n"
                                 "config interface 'lan'\n"
                                 "\toption device 'br-lan'\n"
                                 "\toption proto 'static'\n";

// Starts each test with base_network as the package file. The three change helpers work through
// the fixture's long-lived ctx, while reread exports through a context made and freed on the spot,
// so it shows what is on disk and nothing that ctx merely holds in memory.
class store : public store_test
{
      protected:
	void SetUp() override
	{
		store_test::SetUp();
		write_package("network", base_network);
	}

	int set(const std::string &a)
	{
		return change(ctx, uci_set, a);
	}
	int add_list(const std::string &a)
	{
		return change(ctx, uci_add_list, a);
	}
	int del(const std::string &a)
	{
		return change(ctx, uci_delete, a);
	}
	std::string reread()
	{
		uci_context *c = new_context();
		std::string out = exported(c, "network");
		uci_free_context(c);
		return out;
	}
};

// One change and its outcome, run by the first test below on a fresh copy of base_network.
struct change_case {
	const char *what; // s = set, l = add_list, d = delete
	const char *address;
	int status;
	const char *expected; // the package afterwards; nullptr: unchanged
};

// The rows pin down some pairs that are easy to confuse. Setting an empty value removes an option
// or section and succeeds even if there was none, while deleting a missing one is
// UCI_ERR_NOTFOUND. Setting an option inside a missing section is UCI_ERR_INVAL. Set turns the
// list ports into a plain option, add_list turns the option proto into a list that keeps its old
// value first, and an empty value given to add_list is a real item.
const change_case change_cases[] = {
        {"s", "network.lan.proto=dhcp", UCI_OK,
         "config interface 'loopback'\n\toption device 'lo'\n\nconfig device\n\toption name 'br-lan'\n\tlist ports "
         "'eth0'\n\nconfig device\n\toption name 'eth1'\n\nconfig interface 'lan'\n\toption device 'br-lan'\n\toption "
         "proto 'dhcp'\n"},
        {"s", "network.lan.proto=", UCI_OK,
         "config interface 'loopback'\n\toption device 'lo'\n\nconfig device\n\toption name 'br-lan'\n\tlist ports "
         "'eth0'\n\nconfig device\n\toption name 'eth1'\n\nconfig interface 'lan'\n\toption device 'br-lan'\n"},
        {"s", "network.lan.missing=", UCI_OK, nullptr},
        {"s", "network.nosuch=", UCI_OK, nullptr},
        {"s", "network.nosuch.proto=x", UCI_ERR_INVAL, nullptr},
        {"s", "network.@nosuch[0].proto=x", UCI_ERR_INVAL, nullptr},
        {"s", "network.@device[5].proto=x", UCI_ERR_INVAL, nullptr},
        {"s", "network.@device[0]=", UCI_OK,
         "config interface 'loopback'\n\toption device 'lo'\n\nconfig device\n\toption name 'eth1'\n\nconfig interface "
         "'lan'\n\toption device 'br-lan'\n\toption proto 'static'\n"},
        {"s", "network.@device[-1].name=eth9", UCI_OK,
         "config interface 'loopback'\n\toption device 'lo'\n\nconfig device\n\toption name 'br-lan'\n\tlist ports "
         "'eth0'\n\nconfig device\n\toption name 'eth9'\n\nconfig interface 'lan'\n\toption device 'br-lan'\n\toption "
         "proto 'static'\n"},
        {"s", "network.@[0].device=lo2", UCI_OK,
         "config interface 'loopback'\n\toption device 'lo2'\n\nconfig device\n\toption name 'br-lan'\n\tlist ports "
         "'eth0'\n\nconfig device\n\toption name 'eth1'\n\nconfig interface 'lan'\n\toption device 'br-lan'\n\toption "
         "proto 'static'\n"},
        {"s", "network.@[-1]=alias", UCI_OK,
         "config interface 'loopback'\n\toption device 'lo'\n\nconfig device\n\toption name 'br-lan'\n\tlist ports "
         "'eth0'\n\nconfig device\n\toption name 'eth1'\n\nconfig alias 'lan'\n\toption device 'br-lan'\n\toption "
         "proto 'static'\n"},
        {"s", "network.@device[0].ports=eth5", UCI_OK,
         "config interface 'loopback'\n\toption device 'lo'\n\nconfig device\n\toption name 'br-lan'\n\toption ports "
         "'eth5'\n\nconfig device\n\toption name 'eth1'\n\nconfig interface 'lan'\n\toption device 'br-lan'\n\toption "
         "proto 'static'\n"},
        {"s", "network.wan=interface", UCI_OK,
         "config interface 'loopback'\n\toption device 'lo'\n\nconfig device\n\toption name 'br-lan'\n\tlist ports "
         "'eth0'\n\nconfig device\n\toption name 'eth1'\n\nconfig interface 'lan'\n\toption device 'br-lan'\n\toption "
         "proto 'static'\n\nconfig interface 'wan'\n"},
        {"s", "network.wan=bad type", UCI_ERR_INVAL, nullptr},
        {"s", "network.bad-name=interface", UCI_ERR_INVAL, nullptr},
        {"s", "network.lan.bad-option=1", UCI_ERR_INVAL, nullptr},
        {"s", "network.lan", UCI_ERR_INVAL, nullptr},
        {"s", "network=x", UCI_ERR_INVAL, nullptr},
        {"s", "network.a.b.c=x", UCI_ERR_INVAL, nullptr},
        {"s", "network..b=x", UCI_ERR_INVAL, nullptr},
        {"s", "network.@device[x].name=1", UCI_ERR_INVAL, nullptr},
        {"s", "network.@device[].name=1", UCI_ERR_INVAL, nullptr},
        {"s", "../network.lan.proto=x", UCI_ERR_INVAL, nullptr},
        {"s", "nosuch.lan.proto=x", UCI_ERR_NOTFOUND, nullptr},
        {"l", "network.@device[-1].ports=eth2", UCI_OK,
         "config interface 'loopback'\n\toption device 'lo'\n\nconfig device\n\toption name 'br-lan'\n\tlist ports "
         "'eth0'\n\nconfig device\n\toption name 'eth1'\n\tlist ports 'eth2'\n\nconfig interface 'lan'\n\toption "
         "device "
         "'br-lan'\n\toption proto 'static'\n"},
        {"l", "network.lan.proto=", UCI_OK,
         "config interface 'loopback'\n\toption device 'lo'\n\nconfig device\n\toption name 'br-lan'\n\tlist ports "
         "'eth0'\n\nconfig device\n\toption name 'eth1'\n\nconfig interface 'lan'\n\toption device 'br-lan'\n\tlist "
         "proto 'static'\n\tlist proto ''\n"},
        {"l", "network.nosuch.ports=x", UCI_ERR_INVAL, nullptr},
        {"l", "network.lan.ports", UCI_ERR_INVAL, nullptr},
        {"d", "network.lan.proto", UCI_OK,
         "config interface 'loopback'\n\toption device 'lo'\n\nconfig device\n\toption name 'br-lan'\n\tlist ports "
         "'eth0'\n\nconfig device\n\toption name 'eth1'\n\nconfig interface 'lan'\n\toption device 'br-lan'\n"},
        {"d", "network.loopback", UCI_OK,
         "config device\n\toption name 'br-lan'\n\tlist ports 'eth0'\n\nconfig device\n\toption name "
         "'eth1'\n\nconfig interface 'lan'\n\toption device 'br-lan'\n\toption proto 'static'\n"},
        {"d", "network.lan.nosuch", UCI_ERR_NOTFOUND, nullptr},
        {"d", "network.nosuch", UCI_ERR_NOTFOUND, nullptr},
        {"d", "network.@device[2]", UCI_ERR_NOTFOUND, nullptr},
        {"d", "network.lan.proto=static", UCI_ERR_INVAL, nullptr},
        {"d", "network", UCI_ERR_INVAL, nullptr},
};

// Rows that fail are checked as closely as those that succeed: a refused change must leave neither
// a staged record that alters the next read nor a trace in the package file.
TEST_F(store, changes_are_staged_and_seen_by_the_next_process)
{
	for (auto &c : change_cases) {
		write_package("network", base_network);
		// Without this the staged changes of the row before would be applied on top of the
		// restored file.
		unlink((savedir + "/network").c_str());
		// A new context also drops the package that the old one had loaded for the row before.
		uci_free_context(ctx);
		ctx = new_context();
		int (*fn)(uci_context *, uci_ptr *) = c.what[0] == 's'   ? uci_set
		                                      : c.what[0] == 'l' ? uci_add_list
		                                                         : uci_delete;
		EXPECT_EQ(c.status, change(ctx, fn, c.address)) << c.what << " " << c.address;
		EXPECT_EQ(c.expected ? c.expected : base_network, reread()) << c.what << " " << c.address;
		EXPECT_EQ(base_network, read_package("network")) << "the file waits for the commit: " << c.address;
	}
}

// Stages one change of each kind in ctx, commits them from another context and compares the whole
// file, so the order of sections and options is checked along with their values.
TEST_F(store, commit_writes_the_golden_file_and_drops_the_staged_changes)
{
	uci_package *p;
	ASSERT_EQ(UCI_OK, uci_load(ctx, "network", &p));
	uci_section *s;
	ASSERT_EQ(UCI_OK, uci_add_section(ctx, p, "switch", &s));
	// The generated name addresses the section like a given one, though the file never shows it:
	// the expected text has a bare "config switch".
	std::string anon = std::string("network.") + s->e.name;
	// uci_add_section has only changed the model in memory so far. This writes it to the delta
	// file, from which the other context has to learn of the section.
	ASSERT_EQ(UCI_OK, uci_save(ctx, p));
	ASSERT_EQ(UCI_OK, set(anon + ".name=switch0"));
	ASSERT_EQ(UCI_OK, set("network.lan.ipaddr=192.168.1.1"));
	// The blank does not split the value: the file must show one list item '1 2', not two.
	ASSERT_EQ(UCI_OK, add_list("network.@switch[-1].ports=1 2"));
	// Index 1 counts from zero among the device sections, so this removes eth1 and keeps br-lan.
	ASSERT_EQ(UCI_OK, del("network.@device[1]"));
	ASSERT_EQ(UCI_OK, set("network.wan=interface"));
	// A value made to look like file syntax. Its single quotes must come out as '\'' and its
	// newline must stay inside the quotes, or the text after it would be read as a section of its
	// own.
	ASSERT_EQ(UCI_OK, set("network.wan.note=it's \"quoted\"\nconfig x 'y'"));

	uci_context *other = new_context();
	EXPECT_EQ(UCI_OK, commit(other, "network"));
	uci_free_context(other);
	EXPECT_EQ("config interface 'loopback'\n"
	          "\toption device 'lo'\n"
	          "\n"
	          "config device\n"
	          "\toption name 'br-lan'\n"
	          "\tlist ports 'eth0'\n"
	          "\n"
	          "config interface 'lan'\n"
	          "\toption device 'br-lan'\n"
	          "\toption proto 'static'\n"
	          "\toption ipaddr '192.168.1.1'\n"
	          "\n"
	          "config switch\n"
	          "\toption name 'switch0'\n"
	          "\tlist ports '1 2'\n"
	          "\n"
	          "config interface 'wan'\n"
	          "\toption note 'it'\\''s \"quoted\"\n"
	          "config x '\\''y'\\'''\n",
	          read_package("network"));
	EXPECT_FALSE(delta_exists("network"));
	// Reading the committed file and exporting it again must give the same bytes.
	EXPECT_EQ(read_package("network"), reread());

	// The value with a newline and a statement in it is still one value.
	uci_context *c = new_context();
	uci_package *q;
	ASSERT_EQ(UCI_OK, uci_load(c, "network", &q));
	// Loopback, br-lan and lan are left of the four base sections, and switch and wan are new. Had
	// the newline ended the value, the "config x" line would make a sixth.
	EXPECT_EQ(3u + 2u, [&] {
		unsigned n = 0;
		uci_element *e;
		uci_foreach_element(&q->sections, e) n++;
		return n;
	}());
	EXPECT_STREQ("it's \"quoted\"\nconfig x 'y'",
	             uci_lookup_option_string(c, uci_lookup_section(c, q, "wan"), "note"));
	uci_free_context(c);
}

TEST_F(store, commit_keeps_the_permission_bits)
{
	chmod((confdir + "/network").c_str(), 0640);
	ASSERT_EQ(UCI_OK, set("network.lan.proto=dhcp"));
	ASSERT_EQ(UCI_OK, commit(ctx, "network"));
	struct stat st;
	ASSERT_EQ(0, stat((confdir + "/network").c_str(), &st));
	// The mask drops the file type but keeps the set-id and sticky bits, so the comparison also
	// fails if the commit added one of those.
	EXPECT_EQ(0640u, st.st_mode & 07777);
}

// Covers two ways a file could be rewritten without need: a commit with nothing staged, and a
// commit of some other package while this one has changes waiting.
TEST_F(store, package_without_staged_changes_is_left_untouched)
{
	// A rewrite would show at once, as the writer would turn these lines into config a 'b' and a
	// tab-indented option x 'y'.
	write_package("network", "config a b\n  option x  y\n"); // not canonical on purpose
	struct stat before, after;
	ASSERT_EQ(0, stat((confdir + "/network").c_str(), &before));
	EXPECT_EQ(UCI_OK, commit(ctx, "network"));
	// Removes the option and then puts it back, which leaves two staged changes with no net
	// effect. They must stay staged while the other package is committed.
	ASSERT_EQ(UCI_OK, set("network.b.x="));
	ASSERT_EQ(UCI_OK, set("network.b.x=y")); // staged, even if it ends where it began
	uci_context *c = new_context();
	write_package("other", "config a b\n  option x  y\n");
	EXPECT_EQ(UCI_OK, commit(c, "other"));
	uci_free_context(c);
	ASSERT_EQ(0, stat((confdir + "/network").c_str(), &after));
	// A commit replaces the file by a rename, which would give it another inode even if the text
	// came out the same.
	EXPECT_EQ(before.st_ino, after.st_ino);
	EXPECT_EQ("config a b\n  option x  y\n", read_file(confdir + "/other"));
}

TEST_F(store, broken_package_fails_every_command_and_keeps_staged_changes)
{
	// Staged while the file still parses, so that there is something to lose when the later
	// commands fail.
	ASSERT_EQ(UCI_OK, set("network.lan.proto=dhcp"));
	std::string staged = read_delta("network");
	// The quote opened on the second line never closes, so the word reader runs on to the end of
	// the text.
	const char *broken = "config interface 'lan'\n\toption proto 'static\n";
	write_package("network", broken);
	uci_context *c = new_context();
	EXPECT_EQ(UCI_ERR_PARSE, change(c, uci_set, "network.lan.proto=none"));
	EXPECT_EQ(UCI_ERR_PARSE, commit(c, "network"));
	char *msg;
	uci_get_errorstr(c, &msg, nullptr);
	// The error names the line where the statement began. The reader itself has counted one line
	// more by then, because the open quote swallowed the last newline.
	EXPECT_NE(nullptr, strstr(msg, (confdir + "/network, line 2").c_str())) << msg;
	free(msg);
	uci_free_context(c);
	// Neither the failed set nor the failed commit may touch the package file or the delta file,
	// so the user can mend the one and still commit the other.
	EXPECT_EQ(broken, read_package("network"));
	EXPECT_EQ(staged, read_delta("network"));
}

TEST_F(store, missing_or_irregular_packages_are_not_found)
{
	mkdir((confdir + "/adir").c_str(), 0755);
	// A plain blocking open of a FIFO waits for a writer, and there is none: a loader that did
	// that would hang here instead of returning.
	mkfifo((confdir + "/afifo").c_str(), 0644);
	for (const char *name : {"nosuch", "adir", "afifo"}) {
		uci_package *p;
		EXPECT_EQ(UCI_ERR_NOTFOUND, uci_load(ctx, name, &p)) << name;
	}
	uci_package *p;
	// A slash and a dot are outside the alphabet of package names, so these are invalid arguments
	// and not packages that happen to be missing.
	EXPECT_EQ(UCI_ERR_INVAL, uci_load(ctx, "../config/network", &p));
	EXPECT_EQ(UCI_ERR_INVAL, uci_load(ctx, ".hidden", &p));
}

TEST_F(store, anonymous_names_are_stable_and_unique)
{
	uci_package *p;
	ASSERT_EQ(UCI_OK, uci_load(ctx, "network", &p));
	// The first entry is loopback, so the one after it is the first device, which has no name in
	// the file.
	uci_section *first = uci_to_section(p->sections.next->next);
	std::string name = first->e.name;
	EXPECT_TRUE(first->anonymous);
	// Three letters, two digits for the position and four for the hash.
	EXPECT_EQ(9u, name.size());
	EXPECT_EQ(0u, name.find("cfg"));
	EXPECT_EQ(std::string::npos, name.find_first_not_of("cfg0123456789abcdef"));

	uci_context *c = new_context();
	uci_package *q;
	ASSERT_EQ(UCI_OK, uci_load(c, "network", &q));
	// A separate load of the same file must arrive at the same name, since staged changes refer to
	// anonymous sections by it.
	EXPECT_STREQ(name.c_str(), uci_to_section(q->sections.next->next)->e.name);
	uci_free_context(c);

	std::set<std::string> names;
	// The type stays the same, and 600 sections go well past the 256 values of the two position
	// digits. In anonymous_name uniqueness then rests on the probing, and insert reports a repeat
	// through second.
	for (int i = 0; i < 600; i++) {
		uci_section *s;
		ASSERT_EQ(UCI_OK, uci_add_section(ctx, p, "device", &s));
		EXPECT_TRUE(names.insert(s->e.name).second) << s->e.name;
	}
}

// The same ctx loads three times while c stages, commits and stages again, so a copy kept in
// memory must be noticed as stale both when the delta file grows and when the package file is
// replaced. The test takes p anew from every load and does not use the earlier pointer.
TEST_F(store, a_second_context_sees_changes_made_since_it_loaded)
{
	uci_package *p;
	ASSERT_EQ(UCI_OK, uci_load(ctx, "network", &p));
	uci_context *c = new_context();
	ASSERT_EQ(UCI_OK, change(c, uci_set, "network.lan.proto=dhcp"));
	ASSERT_EQ(UCI_OK, uci_load(ctx, "network", &p));
	EXPECT_STREQ("dhcp", uci_lookup_option_string(ctx, uci_lookup_section(ctx, p, "lan"), "proto"));
	ASSERT_EQ(UCI_OK, commit(c, "network"));
	ASSERT_EQ(UCI_OK, change(c, uci_set, "network.lan.proto=pppoe"));
	uci_free_context(c);
	ASSERT_EQ(UCI_OK, uci_load(ctx, "network", &p));
	EXPECT_STREQ("pppoe", uci_lookup_option_string(ctx, uci_lookup_section(ctx, p, "lan"), "proto"));
}

// A commit killed after its rename but before it dropped the staged
// changes must not apply them a second time; killed before the rename,
// they must all still apply.
TEST_F(store, interrupted_commit_applies_staged_changes_exactly_once)
{
	uci_package *p;
	ASSERT_EQ(UCI_OK, uci_load(ctx, "network", &p));
	// Adding a section and adding a list item are used because a second application would show, as
	// one device or one port too many; setting an option twice would look the same as once.
	ASSERT_EQ(UCI_OK, uci_add_section(ctx, p, "device", nullptr));
	ASSERT_EQ(UCI_OK, uci_save(ctx, p));
	ASSERT_EQ(UCI_OK, add_list("network.@device[0].ports=eth9"));
	// Kept aside because the commit removes the delta file, which is rebuilt from this copy below.
	std::string staged = read_delta("network");
	ASSERT_EQ(UCI_OK, commit(ctx, "network"));
	std::string committed = read_package("network");
	// The marker is built from the hash of the text that the commit wrote, which is what lets a
	// later load tell whether the rename took place.
	std::string marker = commit_marker(text_hash(committed));

	// Killed between rename and removal of the staged changes.
	std::ofstream(savedir + "/network", std::ios::binary) << staged << marker;
	// The file has the hash in the marker, so the records before it count as applied and must be
	// skipped.
	EXPECT_EQ(committed, reread());
	uci_context *c = new_context();
	// A change staged on top of the leftover records is new and must still take effect.
	ASSERT_EQ(UCI_OK, change(c, uci_set, "network.lan.proto=dhcp"));
	uci_free_context(c);
	EXPECT_NE(std::string::npos, reread().find("proto 'dhcp'"));

	// Killed before the rename: the old file and every change.
	write_package("network", base_network);
	// Now the file is the old one and its hash differs from the marker's, so the same records must
	// all be applied and lead to the committed text.
	std::ofstream(savedir + "/network", std::ios::binary | std::ios::trunc) << staged << marker;
	EXPECT_EQ(committed, reread());
}

TEST_F(store, torn_last_record_is_ignored_and_garbage_is_a_parse_error)
{
	ASSERT_EQ(UCI_OK, set("network.lan.proto=dhcp"));
	std::string staged = read_delta("network");
	std::string expected = reread();
	// The last field announces 5 bytes but only 3 follow, and there is no newline: an append that
	// was cut off. The complete record before it must still count.
	std::ofstream(savedir + "/network", std::ios::binary | std::ios::trunc) << staged << "set 3:lan 5:pro";
	EXPECT_EQ(expected, reread());
	// This line is complete, so it cannot pass for a torn one, yet its last field announces 1 byte
	// and holds 2. The whole load fails, the good record before it included.
	std::ofstream(savedir + "/network", std::ios::binary | std::ios::trunc) << staged << "set 3:lan 5:proto 1:xy\n";
	EXPECT_EQ("<error 5>", reread());
	// Nine bytes after the first colon are "a b c d 1", which leaves ":x" where the next field
	// should begin.
	std::ofstream(savedir + "/network", std::ios::binary | std::ios::trunc) << "set 9:a b c d 1:x 1:y\n";
	EXPECT_EQ("<error 5>", reread());
}

// These are the modes that ensure_savedir and append_to_delta ask for when they create the
// directory and the file.
TEST_F(store, staged_change_file_is_private)
{
	ASSERT_EQ(UCI_OK, set("network.lan.proto=dhcp"));
	struct stat st;
	ASSERT_EQ(0, stat(savedir.c_str(), &st));
	EXPECT_EQ(0700u, st.st_mode & 0777);
	ASSERT_EQ(0, stat((savedir + "/network").c_str(), &st));
	EXPECT_EQ(0600u, st.st_mode & 0777);
}

TEST(errors, texts)
{
	EXPECT_STREQ("Invalid argument", uci_strerror(UCI_ERR_INVAL));
	EXPECT_STREQ("Entry not found", uci_strerror(UCI_ERR_NOTFOUND));
	// A number without a text of its own gets the general one.
	EXPECT_STREQ("Unknown error", uci_strerror(99));
}

} // namespace

namespace
{

// A pointer looked up once can be looked up again after the package moved
// on disk; its section is then found afresh by its real name.
TEST_F(store, pointer_looked_up_again_after_a_reload)
{
	// A writable array that lives as long as ptr, since libuci's lookup may cut the string up in
	// place and leave ptr pointing into it.
	char address[] = "network.@device[-1].name=eth7";
	uci_ptr ptr;
	ASSERT_EQ(UCI_OK, uci_lookup_ptr(ctx, &ptr, address, true));
	// Copied into a string of its own, so the comparison below does not depend on memory that the
	// second lookup may replace.
	std::string name = ptr.section;
	uci_context *other = new_context();
	ASSERT_EQ(UCI_OK, change(other, uci_set, "network.lan.proto=dhcp"));
	uci_free_context(other);
	// With no string given, the lookup works from the names already in ptr. The other context has
	// staged a change since, so the package has to be read again first.
	ASSERT_EQ(UCI_OK, uci_lookup_ptr(ctx, &ptr, nullptr, true));
	ASSERT_NE(nullptr, ptr.s);
	EXPECT_EQ(name, ptr.section);
	// The value eth7 from the first lookup is still in ptr and goes to the section just found.
	EXPECT_EQ(UCI_OK, uci_set(ctx, &ptr));
	EXPECT_EQ(UCI_OK, uci_save(ctx, ptr.p));
	EXPECT_NE(std::string::npos, reread().find("option name 'eth7'"));
	EXPECT_NE(std::string::npos, reread().find("option proto 'dhcp'"));
}

} // namespace

namespace
{

// Staged changes from a directory others can write to would reach the
// package files at the next commit: such a directory is refused.
TEST_F(store, delta_directory_others_can_write_is_refused)
{
	ASSERT_EQ(UCI_OK, set("network.lan.proto=dhcp"));
	// The change above was staged while the directory was still private; from here on
	// check_savedir refuses it for its group and other write bits.
	chmod(savedir.c_str(), 0777);
	uci_context *c = new_context();
	// Loading does not fail but passes over the staged change, so proto still reads static.
	EXPECT_EQ(base_network, exported(c, "network"));
	EXPECT_EQ(UCI_ERR_IO, change(c, uci_set, "network.lan.proto=none"));
	uci_free_context(c);
	chmod(savedir.c_str(), 0700);
	// Once the mode is private again the first change is back: refusing the directory neither
	// removed its contents nor let the second change in.
	EXPECT_NE(std::string::npos, reread().find("proto 'dhcp'"));
}

} // namespace

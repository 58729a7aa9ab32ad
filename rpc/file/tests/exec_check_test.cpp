#include <gtest/gtest.h>
#include <string>
#include <vector>

#include <blobmsg.h>
#include <message_buf.h>

#include "exec_check.h"

// A blob buffer holding one array "params" built from the given elements;
// numbers stand for non-string elements.
class params_blob
{
      public:
	params_blob(const std::vector<std::string> &strings, int numbers_between = 0)
	{
		void *arr = blobmsg_open_array(buf.get(), "params");
		for (auto &s : strings) {
			for (int i = 0; i < numbers_between; i++)
				blobmsg_add_u32(buf.get(), nullptr, 7);
			blobmsg_add_string(buf.get(), nullptr, s.c_str());
		}
		blobmsg_close_array(buf.get(), arr);
	}
	blob_attr *attr()
	{
		return static_cast<blob_attr *>(blob_data(buf.head()));
	}

      private:
	message_buf buf;
};

// A refused command line gives an empty string, and *ok is what tells the outcome.
static std::string cmdline(const char *program, params_blob &params, bool *ok)
{
	char line[rpc_file_cmdline_size];
	*ok = rpc_file_build_cmdline(program, params.attr(), line);
	return *ok ? line : "";
}

TEST(exec_cmdline, joins_program_and_string_params_with_spaces)
{
	// An integer sits before each string here, and the expected line shows that they are passed
	// over without leaving extra spaces.
	params_blob params({"-4", "route", "show", "table", "all"}, 1);
	bool ok;
	EXPECT_EQ("/sbin/ip -4 route show table all", cmdline("/sbin/ip", params, &ok));
	EXPECT_TRUE(ok);
}

TEST(exec_cmdline, nothing_is_quoted)
{
	// The empty parameter still gets its separator, hence the two spaces before 'c'. The space
	// inside "a b" is kept, so its boundary is lost in the line.
	params_blob params({"a b", "", "'c'"});
	bool ok;
	EXPECT_EQ("/bin/echo a b  'c'", cmdline("/bin/echo", params, &ok));
}

TEST(exec_cmdline, limits_of_length_and_count)
{
	struct {
		size_t count, len;
		bool ok;
	} cases[] = {
	        {255, 1, true},          // the most parameters
	        {256, 1, false},         // one too many
	        {1, 1024 - 8 - 1, true}, // "/bin/sh" + " " + param fills 1,023 bytes
	        {1, 1024 - 8, false},    // one byte more leaves no room for the NUL
	};
	for (auto &c : cases) {
		// Builds count parameters of len characters each; the count and length limits are thus
		// exercised separately.
		params_blob params(std::vector<std::string>(c.count, std::string(c.len, 'x')));
		bool ok;
		cmdline("/bin/sh", params, &ok);
		EXPECT_EQ(c.ok, ok) << c.count << " x " << c.len;
	}
}

TEST(exec_env, loader_and_libc_variables_are_refused)
{
	// The bare "LD_" shows that the prefix alone is enough to refuse a name.
	const char *refused[] = {"LD_PRELOAD",   "LD_LIBRARY_PATH", "LD_AUDIT",   "LD_",
	                         "GCONV_PATH",   "LOCPATH",         "NLSPATH",    "HOSTALIASES",
	                         "MALLOC_TRACE", "GLIBC_TUNABLES",  "RES_OPTIONS"};
	for (const char *name : refused)
		EXPECT_TRUE(rpc_file_env_name_refused(name)) << name;

	// Near misses: the prefix must stand at the start and in capitals, and a shortened name such
	// as "GCONV" does not match.
	const char *allowed[] = {"PATH", "HOME", "LANG", "OLD_PRELOAD", "XLD_PRELOAD", "ld_preload", "GCONV", ""};
	for (const char *name : allowed)
		EXPECT_FALSE(rpc_file_env_name_refused(name)) << name;
}

TEST(exec_env, only_string_members_count)
{
	message_buf buf;
	void *env = blobmsg_open_table(buf.get(), "env");
	blobmsg_add_u32(buf.get(), "LD_PRELOAD", 1);
	blobmsg_add_string(buf.get(), "LANG", "C");
	blobmsg_close_table(buf.get(), env);
	auto *table = static_cast<blob_attr *>(blob_data(buf.head()));
	EXPECT_FALSE(rpc_file_env_refused(table));

	blobmsg_add_string(buf.get(), "x", "y");
	buf.reset();
	env = blobmsg_open_table(buf.get(), "env");
	blobmsg_add_string(buf.get(), "LANG", "C");
	blobmsg_add_string(buf.get(), "LD_PRELOAD", "/tmp/evil.so");
	blobmsg_close_table(buf.get(), env);
	table = static_cast<blob_attr *>(blob_data(buf.head()));
	EXPECT_TRUE(rpc_file_env_refused(table));
	EXPECT_FALSE(rpc_file_env_refused(nullptr));
}

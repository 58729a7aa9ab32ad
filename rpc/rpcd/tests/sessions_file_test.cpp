/*
 * Tests saving sessions to a file and restoring them, including malformed entries and unreachable
 * paths. One store writes and a second one reads, so what the second holds must have come through
 * the file.
 */
#include "session_id.h"
#include "sessions_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

TEST(rpc_sessions_file, round_trip_with_private_mode)
{
	char dir[] = "/tmp/sessions-test-XXXXXX";
	ASSERT_TRUE(mkdtemp(dir));
	std::string path = std::string(dir) + "/sessions";

	rpc_session_store saved(nullptr);
	rpc_session *s = saved.create(120);
	s->grant("file", "/etc/opkg/*.conf", "read");
	s->grant("file", "/*", "list");
	s->grant("access-group", "luci-base", "write");
	json_object_object_add(s->values.get(), "token", json_object_new_string("abc"));
	// This grant is set only to show below that the null session's rights do not come back with a
	// restore.
	saved.null_session().grant("ubus", "session", "login");
	std::string id = s->id;

	// With this mask an ordinary 0666 create would end up as 0644, so mode 0600 must come from the
	// writer itself.
	umask(022);
	ASSERT_EQ(0, rpc_sessions_write(saved, path.c_str()));
	struct stat st;
	ASSERT_EQ(0, stat(path.c_str(), &st));
	EXPECT_EQ(0600u, st.st_mode & 0777);
	// The temporary name beside the target must be gone once the write has succeeded.
	EXPECT_NE(0, access((path + ".tmp").c_str(), F_OK));

	rpc_session_store restored(nullptr);
	EXPECT_EQ(1, rpc_sessions_restore(restored, path.c_str()));
	EXPECT_NE(0, access(path.c_str(), F_OK)) << "secrets must not outlive the restore";
	rpc_session *r = restored.find(id);
	ASSERT_NE(nullptr, r);
	EXPECT_EQ(120, r->timeout);
	// The star also spans slashes: *.conf matches a/b.conf.
	EXPECT_TRUE(r->allows("file", "/etc/opkg/a/b.conf", "read"));
	EXPECT_TRUE(r->allows("access-group", "luci-base", "write"));
	EXPECT_STREQ("abc", json_object_get_string(json_object_object_get(r->values.get(), "token")));
	EXPECT_FALSE(restored.null_session().allows("ubus", "session", "login"));
	// This works only on an empty directory, which it is because the restore removed the file.
	rmdir(dir);
}

TEST(rpc_sessions_file, missing_and_broken_files)
{
	rpc_session_store store(nullptr);
	EXPECT_EQ(-ENOENT, rpc_sessions_restore(store, "/nonexistent/sessions"));
	char path[] = "/tmp/sessions-broken-XXXXXX";
	int fd = mkstemp(path);
	ASSERT_GE(fd, 0);
	// Only the last of the four entries is usable: the others have a malformed id, a numeric id,
	// or are no object at all. Inside the good entry the number 1 is skipped and "y" still counts.
	const char bad[] = R"({"sessions": [{"id": "nothex", "timeout": 5}, {"id": 3}, 7,
		{"id": "0123456789abcdef0123456789abcdef", "timeout": 30, "acls": {"ubus": {"x": [1, "y"]}}}]})";
	// sizeof includes the closing NUL, which must stay out of the file.
	ASSERT_EQ((ssize_t)sizeof(bad) - 1, write(fd, bad, sizeof(bad) - 1));
	close(fd);
	EXPECT_EQ(1, rpc_sessions_restore(store, path));
	rpc_session *s = store.find("0123456789abcdef0123456789abcdef");
	ASSERT_NE(nullptr, s);
	EXPECT_TRUE(s->allows("ubus", "x", "y"));
}

TEST(rpc_sessions_file, unwritable_place_reports_errno)
{
	rpc_session_store store(nullptr);
	EXPECT_EQ(-ENOENT, rpc_sessions_write(store, "/nonexistent/dir/sessions"));
}

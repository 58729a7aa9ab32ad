/*
 * Tests the ways loading a plug-in can end: the file does not load, the object lacks the plug-in
 * record, or init runs and its status comes back. The last case needs the library at
 * RPCD_TEST_PLUGIN.
 */
#include "exec.h"
#include "plugins.h"

#include <crypt.h>
#include <cstdio>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <libubus.h>
#include <unistd.h>

TEST(rpc_plugin_register_library, a_file_that_is_no_object_gives_9)
{
	char path[] = "/tmp/not-a-plugin-XXXXXX";
	int fd = mkstemp(path);
	ASSERT_GE(fd, 0);
	ASSERT_EQ(5, write(fd, "junk\n", 5));
	close(fd);
	EXPECT_EQ(UBUS_STATUS_UNKNOWN_ERROR, rpc_plugin_register_library(nullptr, path));
	unlink(path);
	EXPECT_EQ(UBUS_STATUS_UNKNOWN_ERROR, rpc_plugin_register_library(nullptr, "/nonexistent/plugin.so"));
}

TEST(rpc_plugin_register_library, an_object_without_the_record_gives_4)
{
	Dl_info info{};
	// dladdr finds the file of the library that holds crypt_r, a genuine shared object with no
	// plug-in record.
	ASSERT_NE(0, dladdr(reinterpret_cast<void *>(&crypt_r), &info));
	EXPECT_EQ(UBUS_STATUS_NOT_FOUND, rpc_plugin_register_library(nullptr, info.dli_fname));
}

TEST(rpc_plugin_register_library, init_gets_the_operations_and_its_status_is_returned)
{
	EXPECT_EQ(7, rpc_plugin_register_library(nullptr, RPCD_TEST_PLUGIN));
	// RTLD_NOLOAD succeeds only for a library that is still loaded, so this reaches the very copy
	// whose init stored the pointer.
	void *handle = dlopen(RPCD_TEST_PLUGIN, RTLD_LAZY | RTLD_NOLOAD);
	ASSERT_TRUE(handle);
	auto **ops = static_cast<const rpc_plugin_ops **>(dlsym(handle, "fixture_ops"));
	ASSERT_TRUE(ops && *ops);
	EXPECT_EQ(rpc_plugin_api_ops(), *ops);
	EXPECT_EQ(&rpc_exec_timeout, (*ops)->exec_timeout);
	EXPECT_NE(nullptr, (*ops)->session_access);
	EXPECT_NE(nullptr, (*ops)->exec);
	dlclose(handle);
}

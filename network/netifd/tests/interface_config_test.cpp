/*
 * Runs the configuration reader against real files in a temporary directory that is removed when
 * the test ends. One test covers sorting, the option fallbacks, the boolean values and the skipped
 * sections; the other covers a package that cannot be loaded.
 */
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "interface_config.h"

namespace
{

struct temp_confdir {
	std::string path;
	temp_confdir()
	{
		// mkdtemp overwrites the X characters in place, so it needs a writable array and not a
		// string literal.
		char tmpl[] = "/tmp/netifd-conf-XXXXXX";
		path = mkdtemp(tmpl);
	}
	~temp_confdir()
	{
		// The file has to go first, since rmdir removes only empty directories. Where no file was
		// written, unlink just fails.
		unlink((path + "/network").c_str());
		rmdir(path.c_str());
	}
	void write(const std::string &text)
	{
		// The temporary stream is closed at the end of the statement, so the text is in the file
		// before the reader opens it.
		std::ofstream(path + "/network") << text;
	}
};

} // namespace

TEST(interface_config, interfaces_sorted_by_name_with_device_and_autostart)
{
	temp_confdir dir;
	// Six sections give four results, as the `device` section and the unnamed interface drop out.
	// `wan` sets both device options, to show that `device` wins over `ifname`.
	dir.write("config interface 'wan6'\n\toption device 'eth0.2'\n\toption proto 'dhcpv6'\n\toption auto 'false'\n"
	          "config device\n\toption name 'br-lan'\n\toption type 'bridge'\n"
	          "config interface 'lan'\n\toption ifname 'br-lan'\n\toption proto 'static'\n\toption auto 'off'\n"
	          "config interface 'Zed'\n\toption device 'lo'\n"
	          "config interface\n\toption device 'eth7'\n"
	          "config interface 'wan'\n\toption device 'eth0.2'\n\toption ifname 'ignored'\n\toption auto '0'\n");
	std::vector<interface_config> got;
	ASSERT_EQ(0, read_interface_configs(dir.path.c_str(), got));
	// This must stop the test on a mismatch, because the loop below uses got.size() to index the
	// four expected rows.
	ASSERT_EQ(4u, got.size());
	struct want {
		const char *name, *proto, *device;
		bool autostart;
	};
	// Byte order puts upper case first; "off" is no typed boolean, so the
	// default stays; anonymous sections name no interface.
	const want wants[] = {{"Zed", "", "lo", true},
	                      {"lan", "static", "br-lan", true},
	                      {"wan", "", "eth0.2", false},
	                      {"wan6", "dhcpv6", "eth0.2", false}};
	for (size_t i = 0; i < got.size(); i++) {
		EXPECT_EQ(wants[i].name, got[i].name);
		EXPECT_EQ(wants[i].proto, got[i].proto) << got[i].name;
		EXPECT_EQ(wants[i].device, got[i].device) << got[i].name;
		EXPECT_EQ(wants[i].autostart, got[i].autostart) << got[i].name;
	}
}

TEST(interface_config, missing_package_is_an_error_with_an_empty_list)
{
	temp_confdir dir;
	// The list starts with an entry so that the test can see it being cleared.
	std::vector<interface_config> got = {{"stale", "", "", true}};
	EXPECT_LT(read_interface_configs(dir.path.c_str(), got), 0);
	EXPECT_TRUE(got.empty());
}

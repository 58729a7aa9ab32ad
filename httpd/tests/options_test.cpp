#include <gtest/gtest.h>

#include <vector>

#include "options.h"

struct listen_case {
	const char *arg;
	bool ok;
	const char *host, *port;
};

TEST(options, listen_addresses)
{
	// An IPv6 host needs brackets, as "::1:80" would not show where the port starts. Ports run
	// from 1 to 65535, and a lone port leaves the host empty.
	static const listen_case cases[] = {
	        {"80", true, "", "80"},
	        {"127.0.0.1:8080", true, "127.0.0.1", "8080"},
	        {"[::1]:8080", true, "::1", "8080"},
	        {"[::]:443", true, "::", "443"},
	        {"::1:80", false, "", ""},
	        {"0", false, "", ""},
	        {"65536", false, "", ""},
	        {"http", false, "", ""},
	        {":80", false, "", ""},
	        {"[::1]", false, "", ""},
	        {"[]:80", false, "", ""},
	        {"host:", false, "", ""},
	};
	for (auto &c : cases) {
		listen_spec spec;
		EXPECT_EQ(c.ok, parse_listen(c.arg, spec)) << c.arg;
		if (c.ok) {
			EXPECT_EQ(c.host, spec.host) << c.arg;
			EXPECT_EQ(c.port, spec.port) << c.arg;
		}
	}
}

static int parse(std::vector<const char *> args, options &opt)
{
	// Option parsing starts behind the first argument, so a program name has to fill that place.
	args.insert(args.begin(), "uhttpd");
	return parse_options(static_cast<int>(args.size()), const_cast<char **>(args.data()), opt);
}

TEST(options, defaults_and_settings)
{
	options opt;
	ASSERT_EQ(0, parse({"-p", "80", "-p", "[::1]:81"}, opt));
	EXPECT_EQ(2u, opt.listens.size());
	EXPECT_EQ("/www", opt.docroot);
	EXPECT_EQ("/cgi-bin", opt.cgi_prefix);
	EXPECT_EQ("/ubus", opt.ubus_prefix);
	EXPECT_EQ("", opt.socket);
	EXPECT_EQ(256, opt.max_connections);
	EXPECT_EQ(128, opt.max_per_address);
	EXPECT_EQ(60, opt.cgi_timeout_s);
	EXPECT_EQ(120, opt.rpc_timeout_s);

	options set;
	ASSERT_EQ(0, parse({"-p", "80", "-h", "/srv/www/", "-x", "/cgi/", "-u", "/rpc", "-s", "/tmp/bus.sock"}, set));
	EXPECT_EQ("/srv/www", set.docroot);
	EXPECT_EQ("/cgi", set.cgi_prefix);
	EXPECT_EQ("/rpc", set.ubus_prefix);
	EXPECT_EQ("/tmp/bus.sock", set.socket);

	options limits;
	ASSERT_EQ(0, parse({"-p", "80", "-n", "1000", "-a", "8", "-t", "5", "-T", "600"}, limits));
	EXPECT_EQ(1000, limits.max_connections);
	EXPECT_EQ(8, limits.max_per_address);
	EXPECT_EQ(5, limits.cgi_timeout_s);
	EXPECT_EQ(600, limits.rpc_timeout_s);
}

TEST(options, refusals)
{
	options opt;
	testing::internal::CaptureStderr();
	EXPECT_NE(0, parse({}, opt));
	EXPECT_NE(0, parse({"-p", "x"}, opt));
	EXPECT_NE(0, parse({"-p", "80", "-x", "/"}, opt));
	EXPECT_NE(0, parse({"-p", "80", "-u", "rpc"}, opt));
	EXPECT_NE(0, parse({"-p", "80", "extra"}, opt));
	for (const char *flag : {"-n", "-a", "-t", "-T"})
		for (const char *bad : {"0", "-1", "", "5s", "99999999999"})
			EXPECT_NE(0, parse({"-p", "80", flag, bad}, opt)) << flag << " " << bad;
	testing::internal::GetCapturedStderr();
}

/*
 * Compares whole JSON replies as text, which checks field order, omitted fields and empty lists
 * along with the values. The configurations and snapshots are built by hand and the time is passed
 * in as a number, so the results do not depend on the machine's kernel, bus or clock. Uptime
 * trackers are local to a test or to a table row, so no start time leaks from one into another.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>

#include "blobmsg.h"
#include "blobmsg_json.h"
#include "interface_dump.h"

namespace
{

std::string dump_json(const std::vector<interface_config> &configs, const kernel_snapshot &kernel,
                      uptime_tracker &uptimes, int64_t now)
{
	blob_buf b{};
	blobmsg_buf_init(&b);
	EXPECT_EQ(0, build_interface_dump(&b, configs, kernel, uptimes, now));
	// With `true` the buffer's content is rendered as named members inside outer braces. The
	// returned text is allocated on the heap, so it is copied and then freed here.
	char *text = blobmsg_format_json(b.head, true);
	std::string out = text ? text : "";
	free(text);
	blob_buf_free(&b);
	return out;
}

kernel_snapshot shared_wan_device()
{
	// One device that is up, with an address and a route of each family, and a second that exists
	// but is down. Any other name, such as "eth9", counts as missing.
	kernel_snapshot k;
	kernel_link &l = k["eth0.2"];
	l.up = true;
	l.addresses.push_back({AF_INET, "203.0.113.2", 24, "", false, 0, 0});
	// The last two values are the preferred and then the valid lifetime, in seconds.
	l.addresses.push_back({AF_INET6, "2001:db8::2", 64, "", true, 1800, 3600});
	// Metric 0 and an empty source must vanish from the reply, while the IPv6 route below sets
	// both and must show them. The 254 is the table, which the reply does not carry.
	l.routes.push_back({AF_INET, "0.0.0.0", 0, "203.0.113.9", 0, 254, ""});
	l.routes.push_back({AF_INET6, "::", 0, "fe80::1", 512, 254, "2001:db8:100::/56"});
	k["eth1"].up = false;
	return k;
}

} // namespace

TEST(interface_dump, up_interfaces_carry_their_family_of_the_device_state)
{
	uptime_tracker uptimes;
	// Both interfaces share one device, so each entry must show only the addresses and routes of
	// its own protocol's family.
	std::vector<interface_config> configs = {{"wan", "dhcp", "eth0.2", true}, {"wan6", "dhcpv6", "eth0.2", true}};
	std::string json = dump_json(configs, shared_wan_device(), uptimes, 100);
	// These pieces are the same for both interfaces; the address and route lists, which differ, go
	// between them.
	const std::string common = "\"updated\":[],\"metric\":0,\"dns_metric\":0,\"delegation\":true,";
	const std::string tail = "\"ipv6-prefix\":[],\"ipv6-prefix-assignment\":[],";
	const std::string rest = "\"dns-server\":[],\"dns-search\":[],\"neighbors\":[],\"inactive\":{\"ipv4-address\":["
	                         "],\"ipv6-address\":[],"
	                         "\"route\":[],\"dns-server\":[],\"dns-search\":[],\"neighbors\":[]},\"data\":{}}";
	// The uptime is 0 although `now` is 100, because this dump is the first sighting.
	EXPECT_EQ(
	        "{\"interface\":["
	        "{\"interface\":\"wan\",\"up\":true,\"pending\":false,\"available\":true,\"autostart\":true,"
	        "\"dynamic\":false,\"proto\":\"dhcp\",\"device\":\"eth0.2\",\"uptime\":0,\"l3_device\":\"eth0.2\"," +
	                common + "\"ipv4-address\":[{\"address\":\"203.0.113.2\",\"mask\":24}],\"ipv6-address\":[]," +
	                tail + "\"route\":[{\"target\":\"0.0.0.0\",\"mask\":0,\"nexthop\":\"203.0.113.9\"}]," + rest +
	                ",{\"interface\":\"wan6\",\"up\":true,\"pending\":false,\"available\":true,\"autostart\":true,"
	                "\"dynamic\":false,\"proto\":\"dhcpv6\",\"device\":\"eth0.2\",\"uptime\":0,\"l3_device\":"
	                "\"eth0.2\"," +
	                common +
	                "\"ipv4-address\":[],\"ipv6-address\":[{\"address\":\"2001:db8::2\",\"mask\":64,\"preferred\":"
	                "1800,"
	                "\"valid\":3600}]," +
	                tail +
	                "\"route\":[{\"target\":\"::\",\"mask\":0,\"nexthop\":\"fe80::1\",\"metric\":512,\"source\":"
	                "\"2001:db8:100::/56\"}]," +
	                rest + "]}",
	        json);
}

struct down_case {
	const char *what;
	interface_config config;
	const char *json;
};

// The rows cover the ways not to be up. Only the first has a device that exists, so only it is
// `available`; the last also shows that an empty protocol or device leaves out its key.
static const down_case down_cases[] = {
        {"device down",
         {"lan2", "static", "eth1", true},
         "{\"interface\":\"lan2\",\"up\":false,\"pending\":false,\"available\":true,\"autostart\":true,\"dynamic\":"
         "false,"
         "\"proto\":\"static\",\"device\":\"eth1\",\"data\":{}}"},
        {"device missing",
         {"iot", "none", "eth9", false},
         "{\"interface\":\"iot\",\"up\":false,\"pending\":false,\"available\":false,\"autostart\":false,\"dynamic\":"
         "false,"
         "\"proto\":\"none\",\"device\":\"eth9\",\"data\":{}}"},
        {"no device, no proto",
         {"bare", "", "", true},
         "{\"interface\":\"bare\",\"up\":false,\"pending\":false,\"available\":false,\"autostart\":true,\"dynamic\":"
         "false,"
         "\"data\":{}}"},
};

TEST(interface_dump, interfaces_not_up_hold_only_their_configuration)
{
	for (const auto &c : down_cases) {
		// A new tracker for each row keeps the cases independent.
		uptime_tracker uptimes;
		EXPECT_EQ(std::string("{\"interface\":[") + c.json + "]}",
		          dump_json({c.config}, shared_wan_device(), uptimes, 5))
		        << c.what;
	}
}

TEST(interface_dump, uptime_counts_from_first_seen_up_and_restarts_after_down)
{
	// The sighting at 10 sets the start, so 25 gives 15. Going down at 30 forgets it, 40 becomes
	// the new start and 42 gives 2.
	uptime_tracker uptimes;
	EXPECT_EQ(0, uptimes.seen("lan", true, 10));
	EXPECT_EQ(15, uptimes.seen("lan", true, 25));
	EXPECT_EQ(0, uptimes.seen("lan", false, 30));
	EXPECT_EQ(0, uptimes.seen("lan", true, 40));
	EXPECT_EQ(2, uptimes.seen("lan", true, 42));
}

TEST(interface_dump, no_configuration_gives_an_empty_list)
{
	// Even without interfaces the reply holds the key with an empty list.
	uptime_tracker uptimes;
	EXPECT_EQ("{\"interface\":[]}", dump_json({}, {}, uptimes, 0));
}

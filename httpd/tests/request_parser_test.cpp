/*
 * Hands complete request heads to http_parse_head, which returns 0 for an accepted head and
 * otherwise the HTTP status to answer with. Accepted heads are checked field by field, refused
 * ones by their status alone. http_head_end is tested apart, as it only finds where the head
 * stops.
 */
#include <gtest/gtest.h>

#include "request_parser.h"

TEST(request_parser, head_end_with_either_line_end)
{
	EXPECT_EQ(0u, http_head_end("GET / HTTP/1.1\r\nHost: x\r\n"));
	EXPECT_EQ(27u, http_head_end("GET / HTTP/1.1\r\nHost: x\r\n\r\nbody"));
	EXPECT_EQ(24u, http_head_end("GET / HTTP/1.1\nHost: x\n\nbody"));
}

TEST(request_parser, full_request)
{
	http_request req;
	ASSERT_EQ(0, http_parse_head("POST /cgi-bin/luci/admin%20x?a=1&b=%20 HTTP/1.1\r\n"
	                             "Host: 192.0.2.1\r\nContent-Length: 12\r\ncookie: sysauth=abc\r\n\r\n",
	                             req));
	EXPECT_EQ("POST", req.method);
	EXPECT_EQ("/cgi-bin/luci/admin%20x?a=1&b=%20", req.target);
	// Only the path is decoded; target and query keep their escapes, so %20 survives in both.
	EXPECT_EQ("/cgi-bin/luci/admin x", req.path);
	EXPECT_EQ("a=1&b=%20", req.query);
	EXPECT_EQ(12u, req.content_length);
	EXPECT_TRUE(req.keep_alive);
	ASSERT_NE(nullptr, req.header("Cookie"));
	EXPECT_EQ("sysauth=abc", *req.header("COOKIE"));
	// Lookup ignores case but compares the whole name, so Cookie must not answer for Cookie2.
	EXPECT_EQ(nullptr, req.header("Cookie2"));
}

struct keep_alive_case {
	const char *head;
	bool keep_alive;
};

TEST(request_parser, keep_alive_by_version_and_connection_header)
{
	// HTTP/1.1 stays open unless told to close, HTTP/1.0 closes unless told to stay. The close
	// option must be found inside a list and in either case.
	static const keep_alive_case cases[] = {
	        {"GET / HTTP/1.1\r\n\r\n", true},
	        {"GET / HTTP/1.1\r\nConnection: close\r\n\r\n", false},
	        {"GET / HTTP/1.1\r\nConnection: Upgrade, Close\r\n\r\n", false},
	        {"GET / HTTP/1.0\r\n\r\n", false},
	        {"GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", true},
	};
	for (auto &c : cases) {
		http_request req;
		ASSERT_EQ(0, http_parse_head(c.head, req)) << c.head;
		EXPECT_EQ(c.keep_alive, req.keep_alive) << c.head;
	}
}

struct refusal_case {
	const char *head;
	int status;
};

TEST(request_parser, refusals)
{
	// The dotted paths fail both plain and escaped, since resolving follows decoding. An unknown
	// version of HTTP gives 505, but a misspelt protocol name is a plain 400. In the last row z is
	// no hex digit, so the escape ends at 01 and puts a control byte in the value.
	static const refusal_case cases[] = {
	        {"GET /\r\n\r\n", 400},
	        {"GET  / HTTP/1.1\r\n\r\n", 400},
	        {"GET / HTTP/1.1 x\r\n\r\n", 400},
	        {"GET http://example/ HTTP/1.1\r\n\r\n", 400},
	        {"GET / HTTP/2.0\r\n\r\n", 505},
	        {"GET / HTTP/1.2\r\n\r\n", 505},
	        {"GET / HTTX/1.1\r\n\r\n", 400},
	        {"G(T / HTTP/1.1\r\n\r\n", 400},
	        {"GET /../etc/passwd HTTP/1.1\r\n\r\n", 400},
	        {"GET /%2e%2e/etc/passwd HTTP/1.1\r\n\r\n", 400},
	        {"GET /a%00 HTTP/1.1\r\n\r\n", 400},
	        {"GET / HTTP/1.1\r\nNoColon\r\n\r\n", 400},
	        {"GET / HTTP/1.1\r\nBad Name: x\r\n\r\n", 400},
	        {"GET / HTTP/1.1\r\nA: b\r\n folded\r\n\r\n", 400},
	        {"POST / HTTP/1.1\r\nContent-Length: 1x\r\n\r\n", 400},
	        {"POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400},
	        {"POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n", 400},
	        {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", 501},
	        {"GET / HTTP/1.1\r\nX: a\x01z\r\n\r\n", 400},
	};
	for (auto &c : cases) {
		http_request req;
		EXPECT_EQ(c.status, http_parse_head(c.head, req)) << c.head;
	}
}

// Two lengths that agree leave no doubt where the body ends, unlike the pair 1 and 2 refused
// above.
TEST(request_parser, repeated_equal_lengths_are_one_length)
{
	http_request req;
	ASSERT_EQ(0, http_parse_head("POST / HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 5\r\n\r\n", req));
	EXPECT_EQ(5u, req.content_length);
}

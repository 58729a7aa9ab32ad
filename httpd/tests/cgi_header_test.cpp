/*
 * Feeds literal CGI header blocks to cgi_parse_header and checks the status, reason and header
 * list it fills in, then checks where cgi_header_end places the start of the body.
 */
#include <gtest/gtest.h>

#include "cgi_header.h"

TEST(cgi_header, status_and_headers)
{
	cgi_header h;
	ASSERT_TRUE(cgi_parse_header("Status: 403 Forbidden\r\nContent-Type: text/html\r\n"
	                             "X-LuCI-Login-Required: yes\r\n\r\n",
	                             h));
	EXPECT_EQ(403, h.status);
	EXPECT_EQ("Forbidden", h.reason);
	ASSERT_EQ(2u, h.headers.size());
	EXPECT_EQ("Content-Type", h.headers[0].first);
	EXPECT_EQ("X-LuCI-Login-Required", h.headers[1].first);
	EXPECT_EQ("yes", h.headers[1].second);
}

TEST(cgi_header, defaults_and_redirects)
{
	cgi_header h;
	ASSERT_TRUE(cgi_parse_header("Content-Type: text/plain\n\n", h));
	EXPECT_EQ(200, h.status);
	EXPECT_EQ("", h.reason);
	// The same h is parsed into again, so a status or header left from the block before would show
	// here; Location alone implies 302, an explicit Status wins.
	ASSERT_TRUE(cgi_parse_header("Location: /x\r\n\r\n", h));
	EXPECT_EQ(302, h.status);
	ASSERT_TRUE(cgi_parse_header("Status: 301\r\nLocation: /x\r\n\r\n", h));
	EXPECT_EQ(301, h.status);
}

TEST(cgi_header, malformed_blocks)
{
	cgi_header h;
	for (const char *bad : {"no colon\r\n\r\n", "Status: abc\r\n\r\n", "Status: 42 Low\r\n\r\n",
	                        "Status: 2000\r\n\r\n", ": empty\r\n\r\n", "A B: c\r\n\r\n", "X: a\rb\r\n\r\n"})
		EXPECT_FALSE(cgi_parse_header(bad, h)) << bad;
}

TEST(cgi_header, end_of_block)
{
	EXPECT_EQ(0u, cgi_header_end("Content-Type: text/plain\r\n"));
	// The header line has 24 characters and the two line ends add 4, so the body starts at 28; 0
	// means the block has not ended.
	EXPECT_EQ(28u, cgi_header_end("Content-Type: text/plain\r\n\r\nbody"));
	EXPECT_EQ(2u, cgi_header_end("\r\nbody"));
	EXPECT_EQ(1u, cgi_header_end("\nbody"));
}

#include <gtest/gtest.h>

#include <string>

#include "http_intake.h"
#include "request_parser.h"

namespace
{

unsigned long long limit_of(const http_request &req)
{
	return req.path == "/big" ? 1000 : 10;
}

// Feeds text in the given slices; the outcome after the last one.
intake_step feed_in_slices(http_intake &st, std::string &in, std::initializer_list<const char *> slices)
{
	intake_step step;
	for (const char *s : slices) {
		in += s;
		step = http_intake_feed(st, in, limit_of);
	}
	return step;
}

} // namespace

struct intake_case {
	const char *name;
	std::initializer_list<const char *> slices;
	intake_outcome outcome;
	int status;
	const char *body;
};

TEST(http_intake, outcomes)
{
	static const intake_case cases[] = {
	        {"head in pieces", {"GET / HT", "TP/1.1\r\nHost:", " a\r\n\r\n"}, intake_outcome::ready, 0, ""},
	        {"head not ended", {"GET / HTTP/1.1\r\nHost: a\r\n"}, intake_outcome::need_more, 0, ""},
	        {"body in pieces", {"POST /big HTTP/1.1\r\nContent-Length: 5\r\n\r\nhe", "llo"}, intake_outcome::ready, 0,
	         "hello"},
	        {"body short", {"POST /big HTTP/1.1\r\nContent-Length: 5\r\n\r\nhe"}, intake_outcome::need_more, 0, "he"},
	        {"body over the limit", {"POST / HTTP/1.1\r\nContent-Length: 11\r\n\r\n"}, intake_outcome::refuse, 413, ""},
	        {"body at the limit", {"POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\n0123456789"}, intake_outcome::ready, 0,
	         "0123456789"},
	        {"malformed", {"GET /\r\n\r\n"}, intake_outcome::refuse, 400, ""},
	};
	for (auto &c : cases) {
		http_intake st;
		std::string in;
		intake_step step = feed_in_slices(st, in, c.slices);
		EXPECT_EQ(c.outcome, step.outcome) << c.name;
		EXPECT_EQ(c.status, step.status) << c.name;
		if (c.outcome != intake_outcome::refuse) {
			EXPECT_EQ(c.body, st.body) << c.name;
		}
	}
}

TEST(http_intake, head_limit_before_and_after_its_end)
{
	std::string endless = "GET / HTTP/1.1\r\nX: " + std::string(http_max_head, 'a');
	http_intake st;
	std::string in = endless;
	EXPECT_EQ(431, http_intake_feed(st, in, limit_of).status);

	http_intake ended;
	in = endless + "\r\n\r\n";
	EXPECT_EQ(431, http_intake_feed(ended, in, limit_of).status);
}

TEST(http_intake, pipelined_requests_stay_for_the_next)
{
	std::string in = "GET /a HTTP/1.1\r\n\r\nPOST /big HTTP/1.1\r\nContent-Length: 3\r\n\r\nabcGET /c HTTP/1.1\r\n";
	const char *paths[] = {"/a", "/big"};
	for (const char *path : paths) {
		http_intake st;
		ASSERT_EQ(intake_outcome::ready, http_intake_feed(st, in, limit_of).outcome);
		EXPECT_EQ(path, st.req.path);
	}
	EXPECT_EQ("GET /c HTTP/1.1\r\n", in);
	http_intake last;
	EXPECT_EQ(intake_outcome::need_more, http_intake_feed(last, in, limit_of).outcome);
}

TEST(http_intake, continue_asked_once_while_the_body_is_missing)
{
	const char *head = "POST /big HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 4\r\n\r\n";
	http_intake st;
	std::string in = head;
	EXPECT_TRUE(http_intake_feed(st, in, limit_of).send_continue);
	in = "ab";
	EXPECT_FALSE(http_intake_feed(st, in, limit_of).send_continue);

	http_intake sent_along;
	in = std::string(head) + "abcd";
	intake_step step = http_intake_feed(sent_along, in, limit_of);
	EXPECT_FALSE(step.send_continue);
	EXPECT_EQ(intake_outcome::ready, step.outcome);

	http_intake old;
	in = "POST /big HTTP/1.0\r\nExpect: 100-continue\r\nContent-Length: 4\r\n\r\n";
	EXPECT_FALSE(http_intake_feed(old, in, limit_of).send_continue);
}

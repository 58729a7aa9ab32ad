#include "http_intake.h"

#include <strings.h>

#include "request_parser.h"

namespace
{

intake_step refused(int status)
{
	intake_step s;
	s.outcome = intake_outcome::refuse;
	s.status = status;
	return s;
}

// A client that asked to hear first whether its body is wanted (curl does
// for larger posts) is told to go on; it would otherwise wait a while.
bool wants_continue(const http_intake &st, size_t buffered)
{
	const std::string *expect = st.req.header("Expect");
	return expect && strcasecmp(expect->c_str(), "100-continue") == 0 && st.req.minor_version >= 1 &&
	       buffered < st.req.content_length;
}

} // namespace

intake_step http_intake_feed(http_intake &st, std::string &in, const http_body_limit_fn &body_limit)
{
	intake_step step;
	if (st.at == http_intake::stage::ready)
		return step;
	if (st.at == http_intake::stage::head) {
		size_t end = http_head_end(in);
		if (!end)
			return in.size() > http_max_head ? refused(431) : step;
		if (end > http_max_head)
			return refused(431);
		int rc = http_parse_head(std::string_view(in).substr(0, end), st.req);
		in.erase(0, end);
		if (rc)
			return refused(rc);
		if (st.req.content_length > body_limit(st.req))
			return refused(413);
		st.body.clear();
		st.at = http_intake::stage::body;
		if (wants_continue(st, in.size()) && !st.continue_sent) {
			st.continue_sent = true;
			step.send_continue = true;
		}
	}
	size_t need = st.req.content_length - st.body.size();
	size_t take = need < in.size() ? need : in.size();
	st.body.append(in, 0, take);
	in.erase(0, take);
	if (st.body.size() == st.req.content_length) {
		st.at = http_intake::stage::ready;
		step.outcome = intake_outcome::ready;
	}
	return step;
}

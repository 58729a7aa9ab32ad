// Arbitrary text into the JSON to blobmsg conversion. Whatever converts must
// print, and the printed text must convert back to the same text.
#include "blobmsg_json.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

std::string convert(const char *text, bool &ok)
{
	blob_buf b = {};
	blobmsg_buf_init(&b);
	ok = blobmsg_add_json_from_string(&b, text);
	std::string out;
	if (ok) {
		char *s = blobmsg_format_json(b.head, true);
		if (!s) {
			fprintf(stderr, "converted document does not print\n");
			abort();
		}
		out = s;
		free(s);
		s = blobmsg_format_json_indent(b.head, true, 0);
		free(s);
	}
	blob_buf_free(&b);
	return out;
}

void check_round_trip(const std::string &text)
{
	bool ok;
	std::string first = convert(text.c_str(), ok);
	if (!ok)
		return;
	bool again;
	std::string second = convert(first.c_str(), again);
	if (!again || first != second) {
		fprintf(stderr, "round trip differs:\n%s\n%s\n", first.c_str(), second.c_str());
		abort();
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
	std::string text((const char *)bytes, size);
	check_round_trip(text);
	// The parser is not instrumented, so help the fuzzer past the outer
	// object: the input also stands as a member value and as array elements.
	check_round_trip("{\"k\":" + text + "}");
	check_round_trip("{\"k\":[" + text + "]}");
	return 0;
}

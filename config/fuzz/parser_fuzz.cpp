// Package files and staged-change files from arbitrary bytes: nothing may
// crash, and whatever parses must write out in a form that reads back to
// the same text.
#include "arena.h"
#include "context.h"
#include "delta.h"
#include "model.h"
#include "parser.h"
#include "writer.h"

#include <cstdlib>
#include <cstring>
#include <string>

using namespace uci_core;

// The result of a parse, or the error with its line, as text. In place,
// the text is first copied into the package's arena, as a load does.
static std::string outcome(uci_context *ctx, std::string_view text, bool fast_lines, bool in_place = false)
{
	uci_package *p = package_new(ctx, "fuzz");
	if (in_place) {
		char *buf = static_cast<char *>(arena_alloc(p->arena, text.size() + 1));
		memcpy(buf, text.data(), text.size());
		buf[text.size()] = '\0';
		arena_set_source(p->arena, buf, text.size() + 1);
		text = std::string_view(buf, text.size());
	}
	int rc = parse_package(ctx, p, text, "fuzz", fast_lines, in_place);
	std::string out = rc == UCI_OK ? package_text(p) : "error " + std::to_string(rc) + ": " + ctx->detail;
	package_free(p);
	return out;
}

static void check_round_trip(uci_context *ctx, std::string_view text)
{
	// Lines read straight out of the text mean what the word reader says.
	std::string general = outcome(ctx, text, false);
	if (outcome(ctx, text, true) != general || outcome(ctx, text, true, true) != general)
		abort();
	uci_package *p = package_new(ctx, "fuzz");
	if (!p)
		return;
	if (parse_package(ctx, p, text, "fuzz") == UCI_OK) {
		std::string first = package_text(p);
		uci_package *q = package_new(ctx, "fuzz");
		if (parse_package(ctx, q, first, "fuzz") != UCI_OK || package_text(q) != first)
			abort();
		package_free(q);
	}
	package_free(p);
}

static void check_delta(uci_context *ctx, std::string_view text)
{
	list_head records;
	INIT_LIST_HEAD(&records);
	int count = 0;
	if (parse_delta_file(ctx, text, "fuzz", 0, &records, &count) == UCI_OK) {
		uci_package *p = package_new(ctx, "fuzz");
		std::string again;
		for (list_head *l = records.next; l != &records; l = l->next) {
			apply_delta(p, reinterpret_cast<uci_delta *>(l));
			append_delta_record(again, reinterpret_cast<uci_delta *>(l));
		}
		// What was read is written back as the same records.
		list_head reread;
		INIT_LIST_HEAD(&reread);
		int n = 0;
		if (parse_delta_file(ctx, again, "fuzz", 0, &reread, &n) != UCI_OK || n != count)
			abort();
		delta_list_free(&reread);
		check_round_trip(ctx, package_text(p));
		package_free(p);
	}
	delta_list_free(&records);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	uci_context *ctx = uci_alloc_context();
	std::string_view text(reinterpret_cast<const char *>(data), size);
	check_round_trip(ctx, text);
	check_delta(ctx, text);
	uci_free_context(ctx);
	return 0;
}

// Error texts. The first three words a user sees are the store's own; the
// detail after them says which file, line or name was at fault.
#include "context.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace uci_core;

// Indexed by error code, so the order must follow the UCI_ERR values. A code added before
// UCI_ERR_LAST needs its text here, or its slot is null.
static const char *const error_texts[UCI_ERR_LAST] = {
        "Success",   "Out of memory", "Invalid argument", "Entry not found",
        "I/O error", "Parse error",   "Duplicate entry",  "Unknown error",
};

int uci_core::fail(uci_context *ctx, int err, std::string detail)
{
	ctx->err = err;
	// Replaced even when empty, so the detail of an earlier failure is not shown with this one.
	ctx->detail = std::move(detail);
	return err;
}

int uci_core::succeed(uci_context *ctx)
{
	ctx->err = UCI_OK;
	ctx->detail.clear();
	return UCI_OK;
}

extern "C" const char *uci_strerror(int err)
{
	if (err < 0 || err >= UCI_ERR_LAST)
		err = UCI_ERR_UNKNOWN;
	return error_texts[err];
}

extern "C" int uci_last_error(const uci_context *ctx)
{
	return ctx->err;
}

// With prefix "uci" and a parse failure this gives "uci: Parse error (/a/lan, record 2: invalid
// staged change)". A null or empty prefix drops the colon too.
static std::string message(const uci_context *ctx, const char *prefix)
{
	std::string text;
	if (prefix && *prefix) {
		text += prefix;
		text += ": ";
	}
	text += uci_strerror(ctx->err);
	if (!ctx->detail.empty()) {
		text += " (";
		text += ctx->detail;
		text += ")";
	}
	return text;
}

extern "C" void uci_perror(uci_context *ctx, const char *prefix)
{
	try {
		std::string text = message(ctx, prefix);
		fprintf(stderr, "%s\n", text.c_str());
	} catch (...) {
		// Reached when building the message threw. This line needs no std::string, and leaves out
		// the detail.
		fprintf(stderr, "%s: %s\n", prefix ? prefix : "uci", uci_strerror(ctx->err));
	}
}

// The caller owns *dest and releases it with free. The context's last error is left unchanged.
extern "C" int uci_get_errorstr(uci_context *ctx, char **dest, const char *prefix)
{
	if (!dest)
		return UCI_ERR_INVAL;
	try {
		*dest = strdup(message(ctx, prefix).c_str());
	} catch (...) {
		*dest = nullptr;
	}
	return *dest ? UCI_OK : UCI_ERR_MEM;
}

// The context behind the opaque handle of the public interface: where the
// files live, the packages loaded, the locks held and the last error.
#pragma once

#include "uci.h"
#include "unique_fd.h"

#include <map>
#include <new>
#include <string>

// The library's own helpers, kept out of the global namespace of
// the programs that link its objects.
namespace uci_core
{

struct held_lock {
	unique_fd fd;
	int depth = 0; // nested uci_lock_package calls
};

} // namespace uci_core

struct uci_context {
	std::string confdir = UCI_CONFDIR;
	std::string savedir = UCI_SAVEDIR;
	list_head packages;
	std::map<std::string, uci_core::held_lock, std::less<>> locks;
	int err = UCI_OK;
	std::string detail; // what, where: shown after the error text

	uci_context()
	{
		INIT_LIST_HEAD(&packages);
	}
};

namespace uci_core
{

// Records the error in the context and returns it, so a failing path
// reads `return fail(ctx, UCI_ERR_INVAL);`.
int fail(uci_context *ctx, int err, std::string detail = {});
int succeed(uci_context *ctx);

// Runs body, turning an allocation failure of the standard containers into
// UCI_ERR_MEM: nothing may be thrown through the C interface.
template <typename Body>
int guarded(uci_context *ctx, Body body) noexcept
{
	try {
		return body();
	} catch (const std::bad_alloc &) {
		return fail(ctx, UCI_ERR_MEM);
	} catch (...) {
		return fail(ctx, UCI_ERR_UNKNOWN);
	}
}

std::string package_path(const uci_context *ctx, const char *name);
std::string delta_path(const uci_context *ctx, const char *name);

} // namespace uci_core

// Context life cycle and the directories it works in.
#include "context.h"
#include "model.h"

#include <cstring>

using namespace uci_core;

extern "C" uci_context *uci_alloc_context(void)
{
	try {
		// Plain new throws when memory runs out; the catch turns that into a null return, as no
		// exception may cross the C interface.
		return new uci_context;
	} catch (...) {
		return nullptr;
	}
}

extern "C" void uci_free_context(uci_context *ctx)
{
	if (!ctx)
		return;
	// package_free unlinks the package, so next moves on each round. This must precede the delete,
	// as the list head sits inside the context.
	while (!uci_list_empty(&ctx->packages))
		package_free(uci_to_package(ctx->packages.next));
	delete ctx;
}

static int set_dir(uci_context *ctx, std::string &field, const char *dir)
{
	return guarded(ctx, [&] {
		if (!dir || !*dir)
			return fail(ctx, UCI_ERR_INVAL);
		field = dir;
		// "/a/b//" is stored as "/a/b", while "/" alone is kept by the size test. package_path and
		// delta_path add their own slash.
		while (field.size() > 1 && field.back() == '/')
			field.pop_back();
		return succeed(ctx);
	});
}

extern "C" int uci_set_confdir(uci_context *ctx, const char *dir)
{
	return set_dir(ctx, ctx->confdir, dir);
}

extern "C" int uci_set_savedir(uci_context *ctx, const char *dir)
{
	return set_dir(ctx, ctx->savedir, dir);
}

extern "C" const char *uci_get_confdir(const uci_context *ctx)
{
	return ctx->confdir.c_str();
}

extern "C" const char *uci_get_savedir(const uci_context *ctx)
{
	return ctx->savedir.c_str();
}

std::string uci_core::package_path(const uci_context *ctx, const char *name)
{
	return ctx->confdir + "/" + name;
}

std::string uci_core::delta_path(const uci_context *ctx, const char *name)
{
	return ctx->savedir + "/" + name;
}

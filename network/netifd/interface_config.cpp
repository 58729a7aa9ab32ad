/*
 * Loads the `network` package through a fresh UCI context, turns its named `interface` sections
 * into plain structs and sorts them. The structs hold their own copies of the text, so the list
 * stays valid after the context is freed on return. A missing option is folded into an empty
 * string, which the code that uses it treats as unset.
 */
#include "interface_config.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "uci.h"

namespace
{

struct uci_context_deleter {
	void operator()(uci_context *ctx) const
	{
		uci_free_context(ctx);
	}
};

std::string option_text(uci_context *ctx, uci_section *s, const char *name)
{
	const char *value = uci_lookup_option_string(ctx, s, name);
	return value ? value : "";
}

// The typed conversion knows only "1"/"true" and "0"/"false"; anything
// else leaves the default.
bool option_bool(uci_context *ctx, uci_section *s, const char *name, bool fallback)
{
	std::string value = option_text(ctx, s, name);
	if (value == "1" || value == "true")
		return true;
	if (value == "0" || value == "false")
		return false;
	return fallback;
}

interface_config section_config(uci_context *ctx, uci_section *s)
{
	interface_config c;
	c.name = s->e.name;
	c.proto = option_text(ctx, s, "proto");
	c.device = option_text(ctx, s, "device");
	// An empty `device` counts as missing too, so `ifname` is tried in both cases.
	if (c.device.empty())
		c.device = option_text(ctx, s, "ifname");
	c.autostart = option_bool(ctx, s, "auto", true);
	return c;
}

} // namespace

int read_interface_configs(const char *confdir, std::vector<interface_config> &out)
{
	// Cleared before any step can fail, so an error return never leaves old entries behind.
	out.clear();
	std::unique_ptr<uci_context, uci_context_deleter> ctx(uci_alloc_context());
	if (!ctx)
		return -ENOMEM;
	if (confdir && uci_set_confdir(ctx.get(), confdir) != 0)
		return -EINVAL;

	uci_package *pkg = nullptr;
	if (uci_load(ctx.get(), "network", &pkg) != 0 || !pkg)
		return -ENOENT;

	uci_element *e;
	uci_foreach_element(&pkg->sections, e)
	{
		uci_section *s = uci_to_section(e);
		if (strcmp(s->type, "interface") == 0 && !s->anonymous)
			out.push_back(section_config(ctx.get(), s));
	}
	// A name sorts before a longer one that it begins: "wan" comes before "wan6".
	std::sort(out.begin(), out.end(), [](const interface_config &a, const interface_config &b) {
		return strcmp(a.name.c_str(), b.name.c_str()) < 0;
	});
	return 0;
}

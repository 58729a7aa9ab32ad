/*
 * Reads the `login` sections of the rpcd configuration through libuci into plain rpc_login values,
 * and looks them up by user name. The strings are copied out of the parsed package, so the results
 * outlive the uci context, which is freed when loading returns.
 */
#include "login_config.h"

#include <cstring>
#include <daemon_log.h>
#include <memory>
#include <uci.h>

namespace
{
struct context_release {
	void operator()(uci_context *ctx) const
	{
		uci_free_context(ctx);
	}
};
} // namespace

// Lets `option read '*'` and `list read '*'` mean the same: a single string becomes a one-element
// vector.
static std::vector<std::string> option_values(uci_option *o)
{
	std::vector<std::string> out;
	if (o->type == UCI_TYPE_STRING) {
		out.push_back(o->v.string);
		return out;
	}
	uci_element *item;
	uci_foreach_element(&o->v.list, item) out.push_back(item->name);
	return out;
}

static bool read_login(uci_section *s, rpc_login &login)
{
	uci_element *e;
	uci_foreach_element(&s->options, e)
	{
		uci_option *o = uci_to_option(e);
		auto values = option_values(o);
		// The name and password must be single strings; given as a list they are ignored, which
		// leaves the login without them.
		if (!strcmp(e->name, "username") && o->type == UCI_TYPE_STRING) {
			login.username = o->v.string;
		} else if (!strcmp(e->name, "password") && o->type == UCI_TYPE_STRING) {
			login.password = o->v.string;
			login.has_password = true;
		} else if (!strcmp(e->name, "read")) {
			login.read = std::move(values);
		} else if (!strcmp(e->name, "write")) {
			login.write = std::move(values);
		}
	}
	return !login.username.empty();
}

std::vector<rpc_login> rpc_logins_load(const char *confdir)
{
	std::vector<rpc_login> logins;
	std::unique_ptr<uci_context, context_release> ctx(uci_alloc_context());
	if (!ctx)
		return logins;
	// With a null confdir libuci keeps its default directory.
	if (confdir)
		uci_set_confdir(ctx.get(), confdir);
	uci_package *p = nullptr;
	if (uci_load(ctx.get(), "rpcd", &p) != UCI_OK || !p) {
		daemon_log(LOG_WARNING, "Failed to load the rpcd configuration");
		return logins;
	}
	uci_element *e;
	uci_foreach_element(&p->sections, e)
	{
		uci_section *s = uci_to_section(e);
		if (strcmp(s->type, "login") != 0)
			continue;
		rpc_login login;
		if (!read_login(s, login)) {
			daemon_log(LOG_WARNING, "rpcd: login section %s has no username, skipped", e->name);
			continue;
		}
		// Such a login is still kept in the result, with has_password false.
		if (!login.has_password)
			daemon_log(LOG_WARNING, "rpcd: login %s has no password and cannot log in",
			           login.username.c_str());
		logins.push_back(std::move(login));
	}
	return logins;
}

// The first of several logins with the same name wins. The result points into `logins` and lasts
// only as long as that vector is unchanged.
const rpc_login *rpc_login_find(const std::vector<rpc_login> &logins, const char *username)
{
	for (auto &l : logins)
		if (l.username == username)
			return &l;
	return nullptr;
}

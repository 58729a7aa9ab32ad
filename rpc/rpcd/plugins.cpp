#include "plugins.h"

#include "exec.h"
#include "exec_plugins.h"
#include "session_api.h"

#include <cstdio>
#include <daemon_log.h>
#include <dirent.h>
#include <dlfcn.h>
#include <libubus.h>
#include <sys/stat.h>

namespace
{

// Loaded plug-ins, newest first. Never unloaded: their objects stay on the
// bus for the life of the connection.
rpc_plugin_link loaded = {&loaded, &loaded};

void link_front(rpc_plugin *p)
{
	p->list.next = loaded.next;
	p->list.prev = &loaded;
	loaded.next->prev = &p->list;
	loaded.next = &p->list;
}

// The lambda captures the pointer cb, not a copy of the record, so the plug-in's record must stay
// valid for as long as the callback can be called.
template <typename L>
int add_callback(rpc_session_cb *cb, L &&registrar)
{
	if (!cb || !cb->cb)
		return -EINVAL;
	registrar([cb](const std::string &id) { cb->cb(id.c_str(), cb->priv); });
	return 0;
}

int on_session_create(rpc_session_cb *cb)
{
	return add_callback(cb, [](auto f) { rpc_sessions().on_create(std::move(f)); });
}

int on_session_destroy(rpc_session_cb *cb)
{
	return add_callback(cb, [](auto f) { rpc_sessions().on_destroy(std::move(f)); });
}

const rpc_plugin_ops ops = {
        rpc_session_access, on_session_create, on_session_destroy, rpc_exec, &rpc_exec_timeout,
};

bool is_regular(const char *path)
{
	struct stat st;
	return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

const rpc_plugin_ops *rpc_plugin_api_ops()
{
	return &ops;
}

int rpc_plugin_register_library(ubus_context *ctx, const char *path)
{
	void *handle = dlopen(path, RTLD_LAZY | RTLD_LOCAL);
	if (!handle) {
		daemon_log(LOG_WARNING, "Unable to load plugin %s: %s", path, dlerror());
		return UBUS_STATUS_UNKNOWN_ERROR;
	}
	auto *p = static_cast<rpc_plugin *>(dlsym(handle, RPC_PLUGIN_SYMBOL));
	if (!p || !p->init) {
		daemon_log(LOG_WARNING, "Plugin %s has no %s record", path, RPC_PLUGIN_SYMBOL);
		dlclose(handle);
		return UBUS_STATUS_NOT_FOUND;
	}
	link_front(p);
	int rc = p->init(&ops, ctx);
	if (rc != 0)
		daemon_log(LOG_WARNING, "Plugin %s failed to start (%d)", path, rc);
	return rc;
}

int rpc_plugin_api_init(ubus_context *ctx, const rpc_plugin_dirs &dirs)
{
	int rv = rpc_exec_plugins_load(ctx, dirs.exec_dir);
	DIR *d = opendir(dirs.shared_dir);
	if (!d)
		return rv;
	while (dirent *e = readdir(d)) {
		char path[4096];
		snprintf(path, sizeof(path), "%s/%s", dirs.shared_dir, e->d_name);
		if (!is_regular(path))
			continue;
		rv |= rpc_plugin_register_library(ctx, path);
	}
	closedir(d);
	return rv;
}

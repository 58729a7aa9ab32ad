/*
 * Publishes executables as bus objects in two phases. At load, each program's `list` output is
 * collected synchronously, turned into argument policies and methods, and registered with ubus.
 * Later calls arrive at one shared handler, which finds the plug-in by its object's address and
 * starts the program through rpc_exec; the reply is built from the output when the job ends.
 */
#include "exec_plugins.h"

#include "exec.h"

#include <blobmsg_json.h>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <daemon_log.h>
#include <dirent.h>
#include <libubus.h>
#include <memory>
#include <message_buf.h>
#include <mono_clock.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// The ubus structures point into this struct's own strings and vectors, so once build_object has
// run it must neither move nor have those members changed.
struct exec_plugin {
	std::string path;
	std::string name;
	std::vector<rpc_exec_method_desc> descs;
	std::vector<std::vector<blobmsg_policy>> policies;
	std::vector<ubus_method> methods;
	ubus_object_type type{};
	ubus_object object{};
};

// Held by pointer so that growth of the vector leaves the registered objects where they are.
std::vector<std::unique_ptr<exec_plugin>> plugins;

int type_of_example(json_object *v)
{
	switch (json_object_get_type(v)) {
	case json_type_string:
		return BLOBMSG_TYPE_STRING;
	case json_type_boolean:
		return BLOBMSG_TYPE_BOOL;
	case json_type_double:
		return BLOBMSG_TYPE_DOUBLE;
	// JSON has one integer type, so the example's size picks the width: 5 gives INT32, 3000000000
	// gives INT64.
	case json_type_int: {
		int64_t n = json_object_get_int64(v);
		return n >= INT32_MIN && n <= INT32_MAX ? BLOBMSG_TYPE_INT32 : BLOBMSG_TYPE_INT64;
	}
	case json_type_object:
		return BLOBMSG_TYPE_TABLE;
	case json_type_array:
		return BLOBMSG_TYPE_ARRAY;
	default:
		return BLOBMSG_TYPE_UNSPEC;
	}
}

int reply_with_output(ubus_context *ctx, ubus_request_data *req, int, const char *output, size_t len, void *)
{
	// The tokener needs a terminated string, which the output buffer with its separate length does
	// not promise.
	std::string text(output, len);
	json_ptr doc(json_tokener_parse(text.c_str()));
	// The exit code is ignored: output decides. A program that could not be started arrives here
	// with empty output and so also answers "no data".
	if (!doc || !json_object_is_type(doc.get(), json_type_object))
		return UBUS_STATUS_NO_DATA;
	message_buf buf;
	if (buf.status() < 0 || !blobmsg_add_object(buf.get(), doc.get()))
		return UBUS_STATUS_UNKNOWN_ERROR;
	ubus_send_reply(ctx, req, buf.head());
	return UBUS_STATUS_OK;
}

exec_plugin *plugin_of(ubus_object *obj)
{
	for (auto &p : plugins)
		if (&p->object == obj)
			return p.get();
	return nullptr;
}

int handle_call(ubus_context *ctx, ubus_object *obj, ubus_request_data *req, const char *method, blob_attr *msg)
{
	exec_plugin *p = plugin_of(obj);
	if (!p)
		return UBUS_STATUS_NOT_FOUND;
	// This text may go when the handler returns, because rpc_exec copies the input into its job.
	std::unique_ptr<char, decltype(&free)> input(blobmsg_format_json(msg, true), free);
	if (!input)
		return UBUS_STATUS_INVALID_ARGUMENT;
	const char *argv[] = {p->path.c_str(), "call", method, nullptr};
	return rpc_exec(argv, input.get(), strlen(input.get()), reply_with_output, nullptr, ctx, req);
}

void build_object(exec_plugin &p)
{
	p.policies.resize(p.descs.size());
	for (size_t i = 0; i < p.descs.size(); i++) {
		for (auto &[arg, type] : p.descs[i].args)
			p.policies[i].push_back({arg.c_str(), static_cast<enum blobmsg_type>(type)});
		// The policy pointer is taken after the argument loop, as push_back may move the array
		// while it grows.
		ubus_method m{};
		m.name = p.descs[i].name.c_str();
		m.handler = handle_call;
		m.policy = p.policies[i].data();
		m.n_policy = p.policies[i].size();
		p.methods.push_back(m);
	}
	// Likewise the method table's address is final only now that all methods are in.
	p.type.name = p.name.c_str();
	p.type.methods = p.methods.data();
	p.type.n_methods = p.methods.size();
	p.object.name = p.name.c_str();
	p.object.type = &p.type;
	p.object.methods = p.methods.data();
	p.object.n_methods = p.methods.size();
}

int load_one(ubus_context *ctx, const std::string &path, const char *name)
{
	std::string output;
	const char *argv[] = {path.c_str(), "list", nullptr};
	if (rpc_run_capture(argv, rpc_exec_timeout, output) != 0) {
		daemon_log(LOG_WARNING, "Plugin %s: list failed", path.c_str());
		return 0;
	}
	auto p = std::make_unique<exec_plugin>();
	json_ptr list(json_tokener_parse(output.c_str()));
	if (!list || !rpc_exec_parse_list(list.get(), p->descs)) {
		daemon_log(LOG_WARNING, "Plugin %s: list did not describe methods", path.c_str());
		return 0;
	}
	p->path = path;
	p->name = name;
	build_object(*p);
	// ubus keeps the address of p->object; the later push_back moves the owning pointer, not the
	// plug-in.
	int rc = ubus_add_object(ctx, &p->object);
	if (rc != 0) {
		daemon_log(LOG_WARNING, "Plugin %s: object %s not registered (%d)", path.c_str(), name, rc);
		return rc;
	}
	plugins.push_back(std::move(p));
	return 0;
}

} // namespace

bool rpc_exec_parse_list(json_object *list, std::vector<rpc_exec_method_desc> &out)
{
	if (!json_object_is_type(list, json_type_object))
		return false;
	json_object_object_foreach(list, method, args)
	{
		rpc_exec_method_desc desc{method, {}};
		// A null value, as in {"status": null}, also describes a method without arguments; other
		// non-object values reject the whole list.
		if (json_object_is_type(args, json_type_object)) {
			json_object_object_foreach(args, arg, example)
			        desc.args.emplace_back(arg, type_of_example(example));
		} else if (!json_object_is_type(args, json_type_null)) {
			return false;
		}
		out.push_back(std::move(desc));
	}
	return true;
}

int rpc_run_capture(const char *const *argv, int timeout_ms, std::string &output)
{
	spawned child;
	if (rpc_exec_spawn(argv, spawn_stdio::null(), child) < 0)
		return rpc_exec_not_started;

	// One deadline covers the whole run, so a program that keeps printing cannot extend its time.
	int64_t deadline = monotonic_ms() + timeout_ms;
	bool killed = false;
	for (;;) {
		int64_t left = deadline - monotonic_ms();
		if (left <= 0) {
			kill(child.pid, SIGKILL);
			killed = true;
			break;
		}
		pollfd pfd{child.out.get(), POLLIN, 0};
		int n = poll(&pfd, 1, (int)left);
		// On a time-out or an interrupted poll the top of the loop works out the remaining time
		// again.
		if (n <= 0)
			continue;
		char buf[4096];
		ssize_t got = read(child.out.get(), buf, sizeof(buf));
		if (got < 0 && (errno == EINTR || errno == EAGAIN))
			continue;
		if (got <= 0)
			break;
		// Reading goes on past the limit so the child does not block on a full pipe. The check
		// comes before the append, so the text can exceed the limit by less than one buffer.
		if (output.size() < rpc_exec_max_output)
			output.append(buf, got);
	}
	child.out.reset();
	int status;
	while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
	}
	if (killed || !WIFEXITED(status))
		return -1;
	return WEXITSTATUS(status);
}

int rpc_exec_plugins_load(ubus_context *ctx, const char *dir)
{
	DIR *d = opendir(dir);
	if (!d)
		return 0;
	int rv = 0;
	while (dirent *e = readdir(d)) {
		std::string path = std::string(dir) + "/" + e->d_name;
		struct stat st;
		// stat follows symbolic links, so a link to an executable file counts, while "." and ".."
		// drop out as directories.
		if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(path.c_str(), X_OK) != 0)
			continue;
		// A failed registration is remembered, but the remaining files are still loaded.
		rv |= load_one(ctx, path, e->d_name);
	}
	closedir(d);
	return rv;
}

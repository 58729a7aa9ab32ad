// Lua module `luci.bus`: blocking calls on the message bus. A CGI request
// lives for one answer, so it needs no event loop: each call waits for its
// reply on the connection's own socket.
//
//   local bus = require "luci.bus"
//   local conn, err = bus.connect([socket])
//   conn:set_budget(ms)
//   local reply, status, message = conn:call(object, method, args[, timeout_s])
//   conn:close()
//
// A call that succeeds returns its first data reply as a table (an empty
// one when the method sent none); a failed one returns nil, the bus status
// and its text.
//
// The budget bounds the time all later calls of the connection may wait
// in total: each call waits at most for what is left of it, and a call
// made once it is spent fails at once with the time-out status. A request
// then ends in bounded time however many calls it makes to a daemon that
// has stopped answering.
#include "json_ptr.h"
#include "lua_json.h"
#include "lua_module.h"
#include "message_buf.h"
#include "mono_clock.h"

#include <blobmsg_json.h>
#include <libubus.h>

namespace
{

const char conn_type[] = "luci.bus.connection";
constexpr int default_timeout_s = 30;

struct connection {
	ubus_context *ctx;
	int64_t deadline_ms; // on the monotonic clock; 0 while no budget is set
};

// What a call may wait: its own time-out, cut to what is left of the
// budget; 0 when the budget is spent (a bus wait of 0 would wait for ever).
int64_t call_wait_ms(const connection *c, int timeout_s)
{
	int64_t wait = (int64_t)timeout_s * 1000;
	if (c->deadline_ms == 0)
		return wait;
	int64_t left = c->deadline_ms - monotonic_ms();
	return left < wait ? (left > 0 ? left : 0) : wait;
}

// The first data reply as JSON. converted is false when that reply had no
// JSON form (malformed, or memory ran out), so such a call fails rather
// than pass for one that sent no data.
struct reply_holder {
	json_ptr value;
	bool seen = false;
	bool converted = true;
};

connection *check_connection(lua_State *L)
{
	auto *c = static_cast<connection *>(luaL_checkudata(L, 1, conn_type));
	if (!c->ctx)
		luaL_error(L, "bus connection is closed");
	return c;
}

int push_failure(lua_State *L, int status)
{
	lua_pushnil(L);
	lua_pushinteger(L, status);
	lua_pushstring(L, ubus_strerror(status));
	return 3;
}

void on_data(ubus_request *req, int, blob_attr *msg)
{
	auto *reply = static_cast<reply_holder *>(req->priv);
	if (reply->seen)
		return;
	reply->seen = true;
	bool ok = false;
	reply->value.reset(blobmsg_to_json(msg, true, &ok));
	reply->converted = ok;
}

// Builds the call's arguments into buf (a fresh table); false when they
// are not a table of JSON values.
bool build_arguments(lua_State *L, int idx, message_buf &buf)
{
	if (lua_isnoneornil(L, idx))
		return true;
	if (!lua_istable(L, idx))
		return false;
	const char *error;
	json_ptr args = lua_json_from_lua(L, idx, &error);
	// An empty table reads as an object, so a list here is a real one.
	if (error || json_object_get_type(args.get()) != json_type_object)
		return false;
	return blobmsg_add_object(buf.get(), args.get());
}

int bus_call(lua_State *L)
{
	connection *c = check_connection(L);
	const char *object = luaL_checkstring(L, 2);
	const char *method = luaL_checkstring(L, 3);
	int timeout_s = (int)luaL_optinteger(L, 5, default_timeout_s);
	luaL_argcheck(L, timeout_s > 0, 5, "time-out must be positive");

	int64_t wait_ms = call_wait_ms(c, timeout_s);
	if (wait_ms == 0)
		return push_failure(L, UBUS_STATUS_TIMEOUT);
	uint32_t id;
	if (int rc = ubus_lookup_id(c->ctx, object, &id); rc != UBUS_STATUS_OK)
		return push_failure(L, rc);
	reply_holder reply;
	int status;
	{
		message_buf args;
		if (args.status() < 0)
			return push_failure(L, UBUS_STATUS_UNKNOWN_ERROR);
		if (!build_arguments(L, 4, args))
			return push_failure(L, UBUS_STATUS_INVALID_ARGUMENT);
		status = ubus_invoke(c->ctx, id, method, args.head(), on_data, &reply, (int)wait_ms);
	}
	if (status != UBUS_STATUS_OK)
		return push_failure(L, status);
	if (!reply.converted)
		return push_failure(L, UBUS_STATUS_UNKNOWN_ERROR);
	bool pushed = reply.value ? lua_json_push(L, reply.value.get()) : (lua_newtable(L), true);
	if (!pushed)
		return push_failure(L, UBUS_STATUS_UNKNOWN_ERROR);
	return 1;
}

int bus_set_budget(lua_State *L)
{
	connection *c = check_connection(L);
	lua_Integer ms = luaL_checkinteger(L, 2);
	luaL_argcheck(L, ms > 0, 2, "budget must be positive");
	c->deadline_ms = monotonic_ms() + ms;
	return 0;
}

int bus_close(lua_State *L)
{
	auto *c = static_cast<connection *>(luaL_checkudata(L, 1, conn_type));
	if (c->ctx)
		ubus_free(c->ctx);
	c->ctx = nullptr;
	return 0;
}

int bus_connect(lua_State *L)
{
	const char *socket = luaL_optstring(L, 1, nullptr);
	auto *c = static_cast<connection *>(lua_newuserdata(L, sizeof(connection)));
	c->ctx = nullptr;
	c->deadline_ms = 0;
	luaL_getmetatable(L, conn_type);
	lua_setmetatable(L, -2);
	c->ctx = ubus_connect(socket);
	if (!c->ctx) {
		lua_pushnil(L);
		lua_pushstring(L, "Failed to connect to the bus");
		return 2;
	}
	return 1;
}

const luaL_Reg conn_methods[] = {
        {"call", bus_call}, {"set_budget", bus_set_budget}, {"close", bus_close}, {"__gc", bus_close},
        {nullptr, nullptr},
};

const luaL_Reg functions[] = {
        {"connect", bus_connect},
        {nullptr, nullptr},
};

} // namespace

LUCI_MODULE_ENTRY int luaopen_luci_bus(lua_State *L)
{
	luaL_newmetatable(L, conn_type);
	luaL_register(L, nullptr, conn_methods);
	lua_pushvalue(L, -1);
	lua_setfield(L, -2, "__index");
	lua_pop(L, 1);
	luaL_register(L, "luci.bus", functions);
	return 1;
}

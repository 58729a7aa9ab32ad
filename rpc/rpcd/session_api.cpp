// The `session` bus object. Every method takes the session id under
// `ubus_rpc_session`, the name the web gateway adds to forwarded calls.
// Arguments of the wrong type count as missing; a missing required argument
// answers "Invalid argument", an unknown session "Not found", and a failed
// login "Permission denied" whether the user or the password was wrong.
#include "session_api.h"

#include "acl_groups.h"
#include "login_config.h"
#include "password.h"
#include "session_id.h"
#include "session_timer.h"
#include "sessions_file.h"

#include <blobmsg_json.h>
#include <daemon_log.h>
#include <libubus.h>
#include <memory>
#include <message_buf.h>

namespace
{

// Seconds a session may stay idle when the client gives no usable time-out.
constexpr int default_timeout = 300;

std::unique_ptr<rpc_session_store> store;
rpc_session_paths paths;

// The enumerators index both the policy and the parsed attributes, so their order must follow the
// policy's entries; the last one sizes the attribute array. The same holds for the pairs below.
enum { SID, SID_MAX };
const blobmsg_policy sid_policy[] = {{"ubus_rpc_session", BLOBMSG_TYPE_STRING}};

enum { ACCESS_SID, ACCESS_SCOPE, ACCESS_OBJECT, ACCESS_FUNCTION, ACCESS_MAX };
const blobmsg_policy access_policy[] = {
        {"ubus_rpc_session", BLOBMSG_TYPE_STRING},
        {"scope", BLOBMSG_TYPE_STRING},
        {"object", BLOBMSG_TYPE_STRING},
        {"function", BLOBMSG_TYPE_STRING},
};

// Shared by grant and revoke; `objects` may be left out for revoke alone.
enum { GRANT_SID, GRANT_SCOPE, GRANT_OBJECTS, GRANT_MAX };
const blobmsg_policy grant_policy[] = {
        {"ubus_rpc_session", BLOBMSG_TYPE_STRING},
        {"scope", BLOBMSG_TYPE_STRING},
        {"objects", BLOBMSG_TYPE_ARRAY},
};

enum { SET_SID, SET_VALUES, SET_MAX };
const blobmsg_policy set_policy[] = {
        {"ubus_rpc_session", BLOBMSG_TYPE_STRING},
        {"values", BLOBMSG_TYPE_TABLE},
};

enum { GET_SID, GET_KEYS, GET_MAX };
const blobmsg_policy get_policy[] = {
        {"ubus_rpc_session", BLOBMSG_TYPE_STRING},
        {"keys", BLOBMSG_TYPE_ARRAY},
};

enum { CREATE_TIMEOUT, CREATE_MAX };
const blobmsg_policy create_policy[] = {{"timeout", BLOBMSG_TYPE_INT32}};

enum { LOGIN_USERNAME, LOGIN_PASSWORD, LOGIN_TIMEOUT, LOGIN_MAX };
const blobmsg_policy login_policy[] = {
        {"username", BLOBMSG_TYPE_STRING},
        {"password", BLOBMSG_TYPE_STRING},
        {"timeout", BLOBMSG_TYPE_INT32},
};

// Taking the policy by array reference lets N come from its length. `tb` must have room for N
// pointers; the slot of an argument that did not come is left null, which is what the handlers
// test.
template <size_t N>
void parse(const blobmsg_policy (&policy)[N], blob_attr **tb, blob_attr *msg)
{
	blobmsg_parse(policy, N, tb, blob_data(msg), blob_len(msg));
}

int invalid_arguments(const char *method)
{
	daemon_log(LOG_WARNING, "session %s: invalid arguments", method);
	return UBUS_STATUS_INVALID_ARGUMENT;
}

// Goes through the store's find, which restarts the expiry timer: a call that names a live session
// keeps it alive even when the call fails later on.
rpc_session *session_of(blob_attr *sid)
{
	return sid ? store->find(blobmsg_get_string(sid)) : nullptr;
}

// The number is read as signed: 60 stays 60, 0 becomes 300, and 4294967295 reads as -1 and becomes
// 300 too. Zero must not pass, because the store takes it to mean that the session never expires.
int session_timeout(blob_attr *attr)
{
	if (!attr)
		return default_timeout;
	int32_t t = (int32_t)blobmsg_get_u32(attr);
	return t > 0 ? t : default_timeout;
}

// The session as login and create answer it: id, time-out, seconds left,
// grants and values.
int send_session(ubus_context *ctx, ubus_request_data *req, rpc_session &s)
{
	message_buf reply;
	if (reply.status() < 0)
		return UBUS_STATUS_UNKNOWN_ERROR;
	blobmsg_add_string(reply.get(), "ubus_rpc_session", s.id.c_str());
	blobmsg_add_u32(reply.get(), "timeout", s.timeout);
	blobmsg_add_u32(reply.get(), "expires", s.timer ? s.timer->remaining() : 0);
	json_ptr acls(rpc_session_acls_json(s));
	blobmsg_add_json_element(reply.get(), "acls", acls.get());
	blobmsg_add_json_element(reply.get(), "data", s.values.get());
	ubus_send_reply(ctx, req, reply.head());
	return UBUS_STATUS_OK;
}

// The new session has no grants and no values; rights have to be added with grant afterwards.
int handle_create(ubus_context *ctx, ubus_object *, ubus_request_data *req, const char *, blob_attr *msg)
{
	blob_attr *tb[CREATE_MAX];
	parse(create_policy, tb, msg);
	rpc_session *s = store->create(session_timeout(tb[CREATE_TIMEOUT]));
	if (!s)
		return UBUS_STATUS_UNKNOWN_ERROR;
	return send_session(ctx, req, *s);
}

int handle_access(ubus_context *ctx, ubus_object *, ubus_request_data *req, const char *method, blob_attr *msg)
{
	blob_attr *tb[ACCESS_MAX];
	parse(access_policy, tb, msg);
	if (!tb[ACCESS_SID] || !tb[ACCESS_OBJECT] || !tb[ACCESS_FUNCTION])
		return invalid_arguments(method);
	const char *scope = tb[ACCESS_SCOPE] ? blobmsg_get_string(tb[ACCESS_SCOPE]) : "ubus";
	bool granted =
	        rpc_session_access(blobmsg_get_string(tb[ACCESS_SID]), scope, blobmsg_get_string(tb[ACCESS_OBJECT]),
	                           blobmsg_get_string(tb[ACCESS_FUNCTION]));
	message_buf reply;
	if (reply.status() < 0)
		return UBUS_STATUS_UNKNOWN_ERROR;
	blobmsg_add_bool(reply.get(), "access", granted);
	ubus_send_reply(ctx, req, reply.head());
	return UBUS_STATUS_OK;
}

// Each element of `objects` is an array [object pattern, function pattern].
bool pair_of(blob_attr *element, const char *&object, const char *&function)
{
	// The count has to be exact before anything is copied, because `parts` holds two pointers.
	// ["system", "board"] counts 2 and passes; a third string, or a number in place of one, is
	// refused.
	if (blobmsg_type(element) != BLOBMSG_TYPE_ARRAY || blobmsg_check_array(element, BLOBMSG_TYPE_STRING) != 2)
		return false;
	blob_attr *cur;
	size_t rem;
	const char *parts[2];
	int i = 0;
	// The pointers lead into the message and are good only as long as it is.
	blobmsg_for_each_attr(cur, element, rem) parts[i++] = blobmsg_get_string(cur);
	object = parts[0];
	function = parts[1];
	return true;
}

// Does the work of grant and revoke, which differ in whether `objects` is required and in what is
// done with each pair.
int change_grants(const char *method, blob_attr *msg, bool grant)
{
	blob_attr *tb[GRANT_MAX];
	parse(grant_policy, tb, msg);
	if (!tb[GRANT_SID] || !tb[GRANT_SCOPE] || (grant && !tb[GRANT_OBJECTS]))
		return invalid_arguments(method);
	rpc_session *s = session_of(tb[GRANT_SID]);
	if (!s)
		return UBUS_STATUS_NOT_FOUND;
	std::string scope = blobmsg_get_string(tb[GRANT_SCOPE]);
	// Only revoke gets here without a list, and it then drops the whole scope. An empty list is
	// different: the loop below has nothing to do and the grants stay.
	if (!tb[GRANT_OBJECTS]) {
		s->acls.erase(scope);
		return UBUS_STATUS_OK;
	}
	blob_attr *cur;
	size_t rem;
	// Pairs take effect one by one as they are read, so those ahead of a malformed one remain
	// applied when the call answers "Invalid argument".
	blobmsg_for_each_attr(cur, tb[GRANT_OBJECTS], rem)
	{
		const char *object, *function;
		if (!pair_of(cur, object, function))
			return invalid_arguments(method);
		// The results are ignored: granting a pair already held, or revoking one that is not
		// there, still counts as success.
		if (grant)
			s->grant(scope, object, function);
		else
			s->revoke(scope, object, function);
	}
	return UBUS_STATUS_OK;
}

int handle_grant(ubus_context *, ubus_object *, ubus_request_data *, const char *method, blob_attr *msg)
{
	return change_grants(method, msg, true);
}

int handle_revoke(ubus_context *, ubus_object *, ubus_request_data *, const char *method, blob_attr *msg)
{
	return change_grants(method, msg, false);
}

int handle_set(ubus_context *, ubus_object *, ubus_request_data *, const char *method, blob_attr *msg)
{
	blob_attr *tb[SET_MAX];
	parse(set_policy, tb, msg);
	if (!tb[SET_SID] || !tb[SET_VALUES])
		return invalid_arguments(method);
	rpc_session *s = session_of(tb[SET_SID]);
	if (!s)
		return UBUS_STATUS_NOT_FOUND;
	blob_attr *cur;
	size_t rem;
	blobmsg_for_each_attr(cur, tb[SET_VALUES], rem)
	{
		bool ok = false;
		json_ptr value(blobmsg_to_json(cur, false, &ok));
		if (!ok || !blobmsg_name(cur)[0])
			continue;
		json_object_object_add(s->values.get(), blobmsg_name(cur), value.release());
	}
	return UBUS_STATUS_OK;
}

// Calls `f` with each string in the list and passes over elements of other types, so a stray
// number does not fail the call.
template <typename F>
void for_each_key(blob_attr *keys, F &&f)
{
	blob_attr *cur;
	size_t rem;
	blobmsg_for_each_attr(cur, keys, rem)
	{
		if (blobmsg_type(cur) == BLOBMSG_TYPE_STRING)
			f(blobmsg_get_string(cur));
	}
}

int handle_get(ubus_context *ctx, ubus_object *, ubus_request_data *req, const char *method, blob_attr *msg)
{
	blob_attr *tb[GET_MAX];
	parse(get_policy, tb, msg);
	if (!tb[GET_SID])
		return invalid_arguments(method);
	rpc_session *s = session_of(tb[GET_SID]);
	if (!s)
		return UBUS_STATUS_NOT_FOUND;
	json_ptr values(json_object_new_object());
	if (!tb[GET_KEYS]) {
		values.reset(json_object_get(s->values.get()));
	} else {
		for_each_key(tb[GET_KEYS], [&](const char *key) {
			json_object *v;
			if (json_object_object_get_ex(s->values.get(), key, &v))
				json_object_object_add(values.get(), key, json_object_get(v));
		});
	}
	message_buf reply;
	if (reply.status() < 0)
		return UBUS_STATUS_UNKNOWN_ERROR;
	blobmsg_add_json_element(reply.get(), "values", values.get());
	ubus_send_reply(ctx, req, reply.head());
	return UBUS_STATUS_OK;
}

int handle_unset(ubus_context *, ubus_object *, ubus_request_data *, const char *method, blob_attr *msg)
{
	blob_attr *tb[GET_MAX];
	parse(get_policy, tb, msg);
	if (!tb[GET_SID])
		return invalid_arguments(method);
	rpc_session *s = session_of(tb[GET_SID]);
	if (!s)
		return UBUS_STATUS_NOT_FOUND;
	// No `keys` means that everything goes: an empty object takes the place of the old one, so
	// `values` is never null for later calls.
	if (!tb[GET_KEYS])
		s->values.reset(json_object_new_object());
	else
		for_each_key(tb[GET_KEYS], [&](const char *key) { json_object_object_del(s->values.get(), key); });
	return UBUS_STATUS_OK;
}

int handle_destroy(ubus_context *, ubus_object *, ubus_request_data *, const char *method, blob_attr *msg)
{
	blob_attr *tb[SID_MAX];
	parse(sid_policy, tb, msg);
	if (!tb[SID])
		return invalid_arguments(method);
	const char *id = blobmsg_get_string(tb[SID]);
	// The store refuses the null session as well, but with the same false as for an unknown id;
	// testing here gives the caller the more exact "Permission denied".
	if (!strcmp(id, rpc_null_session_id))
		return UBUS_STATUS_PERMISSION_DENIED;
	return store->destroy(id) ? UBUS_STATUS_OK : UBUS_STATUS_NOT_FOUND;
}

void grant_all(rpc_session &s, const std::vector<rpc_acl_grant> &grants)
{
	for (auto &g : grants)
		s.grant(g.scope, g.object, g.function);
}

int handle_login(ubus_context *ctx, ubus_object *, ubus_request_data *req, const char *method, blob_attr *msg)
{
	blob_attr *tb[LOGIN_MAX];
	parse(login_policy, tb, msg);
	if (!tb[LOGIN_USERNAME] || !tb[LOGIN_PASSWORD])
		return invalid_arguments(method);
	const char *username = blobmsg_get_string(tb[LOGIN_USERNAME]);
	auto logins = rpc_logins_load(paths.confdir);
	const rpc_login *login = rpc_login_find(logins, username);
	if (!login || !login->has_password ||
	    !rpc_password_matches(login->password.c_str(), blobmsg_get_string(tb[LOGIN_PASSWORD]))) {
		daemon_log(LOG_WARNING, "Failed login for %s", username);
		return UBUS_STATUS_PERMISSION_DENIED;
	}
	std::vector<rpc_acl_group> groups;
	rpc_acl_groups_load(paths.acl_dir, groups);
	rpc_session *s = store->create(session_timeout(tb[LOGIN_TIMEOUT]));
	if (!s)
		return UBUS_STATUS_UNKNOWN_ERROR;
	grant_all(*s, rpc_login_collect_grants(*login, groups));
	json_object_object_add(s->values.get(), "username", json_object_new_string(username));
	return send_session(ctx, req, *s);
}

const ubus_method session_methods[] = {
        UBUS_METHOD("create", handle_create, create_policy), UBUS_METHOD("access", handle_access, access_policy),
        UBUS_METHOD("grant", handle_grant, grant_policy),    UBUS_METHOD("revoke", handle_revoke, grant_policy),
        UBUS_METHOD("set", handle_set, set_policy),          UBUS_METHOD("get", handle_get, get_policy),
        UBUS_METHOD("unset", handle_unset, get_policy),      UBUS_METHOD("destroy", handle_destroy, sid_policy),
        UBUS_METHOD("login", handle_login, login_policy),
};

ubus_object_type session_type = UBUS_OBJECT_TYPE("session", session_methods);
// Filled by member name from a zeroed record. It is static because the bus library keeps using the
// record after registration.
ubus_object session_object = []() {
	ubus_object o{};
	o.name = "session";
	o.type = &session_type;
	o.methods = session_methods;
	o.n_methods = sizeof(session_methods) / sizeof(session_methods[0]);
	return o;
}();

} // namespace

// Must not be called before rpc_session_api_init, as there is no store to refer to until then.
rpc_session_store &rpc_sessions()
{
	return *store;
}

// Unlike rpc_sessions, this may be called before initialisation: with no store, or with a null
// argument, it denies. The null tests must come first because the store's method turns each
// argument into a string.
bool rpc_session_access(const char *session_id, const char *scope, const char *object, const char *function)
{
	return store && session_id && scope && object && function && store->access(session_id, scope, object, function);
}

void rpc_session_grant_unauthenticated(rpc_session_store &sessions, const char *acl_dir)
{
	std::vector<rpc_acl_group> groups;
	rpc_acl_groups_load(acl_dir, groups);
	// A login made up on the spot, with no password, names the group in both of its lists, so the
	// collecting code used for real logins serves here too.
	rpc_login anonymous{"", "", false, {"unauthenticated"}, {"unauthenticated"}};
	grant_all(sessions.null_session(), rpc_login_collect_grants(anonymous, groups));
}

int rpc_session_api_init(ubus_context *ctx, const rpc_session_paths &p)
{
	paths = p;
	// The lambda looks `store` up when a timer is made, not when the store is built. That works
	// because the constructor makes just the null session, which gets no timer.
	store = std::make_unique<rpc_session_store>(
	        [](const std::string &id) { return rpc_session_loop_timer(*store, id); });
	// Done before the object is registered, so the first call from the bus already finds the null
	// session's grants in place.
	rpc_session_grant_unauthenticated(*store, paths.acl_dir);
	return ubus_add_object(ctx, &session_object);
}

#include "sessions_file.h"

#include "session_id.h"

#include <cerrno>
#include <cstring>
#include <daemon_log.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// Groups entries by object: the pairs (a, read) and (a, write) become {"a": ["read", "write"]}.
// The caller owns the returned object.
json_object *rpc_session_acls_json(const rpc_session &s)
{
	json_object *acls = json_object_new_object();
	for (auto &[scope, entries] : s.acls) {
		json_object *objects = json_object_new_object();
		entries.for_each([&](const rpc_acl_entry &e) {
			json_object *functions;
			if (!json_object_object_get_ex(objects, e.object.c_str(), &functions)) {
				functions = json_object_new_array();
				// `objects` owns the array from here on; the pointer stays usable for the append
				// below.
				json_object_object_add(objects, e.object.c_str(), functions);
			}
			json_object_array_add(functions, json_object_new_string(e.function.c_str()));
		});
		json_object_object_add(acls, scope.c_str(), objects);
	}
	return acls;
}

static json_object *session_json(const rpc_session &s)
{
	json_object *o = json_object_new_object();
	json_object_object_add(o, "id", json_object_new_string(s.id.c_str()));
	json_object_object_add(o, "timeout", json_object_new_int(s.timeout));
	json_object_object_add(o, "acls", rpc_session_acls_json(s));
	// Shares the session's values through an extra reference, as the new object takes one over.
	json_object_object_add(o, "data", json_object_get(s.values.get()));
	return o;
}

// Repeats after short writes and interruptions until everything is written, or returns a negative
// errno.
static int write_all(int fd, const char *data, size_t len)
{
	while (len > 0) {
		ssize_t n = write(fd, data, len);
		if (n < 0) {
			if (errno == EINTR)
				continue;
			return -errno;
		}
		data += n;
		len -= n;
	}
	return 0;
}

int rpc_sessions_write(const rpc_session_store &store, const char *path)
{
	json_ptr doc(json_object_new_object());
	json_object *list = json_object_new_array();
	json_object_object_add(doc.get(), "sessions", list);
	store.for_each([&](const rpc_session &s) {
		if (s.id != rpc_null_session_id)
			json_object_array_add(list, session_json(s));
	});
	const char *text = json_object_to_json_string_ext(doc.get(), JSON_C_TO_STRING_PLAIN);

	std::string tmp = std::string(path) + ".tmp";
	unlink(tmp.c_str());
	int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
	if (fd < 0)
		return -errno;
	int rc = write_all(fd, text, strlen(text));
	if (rc == 0 && fchmod(fd, 0600) < 0)
		rc = -errno;
	if (rc == 0 && fsync(fd) < 0)
		rc = -errno;
	if (close(fd) < 0 && rc == 0)
		rc = -errno;
	if (rc == 0 && rename(tmp.c_str(), path) < 0)
		rc = -errno;
	if (rc < 0)
		unlink(tmp.c_str());
	return rc;
}

// Skips parts of the wrong type at each level and keeps the rest.
static void restore_acls(rpc_session &s, json_object *acls)
{
	if (!json_object_is_type(acls, json_type_object))
		return;
	json_object_object_foreach(acls, scope, objects)
	{
		if (!json_object_is_type(objects, json_type_object))
			continue;
		json_object_object_foreach(objects, object, functions)
		{
			if (!json_object_is_type(functions, json_type_array))
				continue;
			for (size_t i = 0, n = json_object_array_length(functions); i < n; i++) {
				json_object *f = json_object_array_get_idx(functions, i);
				if (json_object_is_type(f, json_type_string))
					s.grant(scope, object, json_object_get_string(f));
			}
		}
	}
}

// Id and time-out are required, grants and data optional. Time left is not saved: a session of 300
// seconds with 20 to go starts again at 300. Zero is accepted and means no expiry.
static bool restore_one(rpc_session_store &store, json_object *o)
{
	json_object *id, *timeout, *acls, *data;
	if (!json_object_object_get_ex(o, "id", &id) || !json_object_is_type(id, json_type_string) ||
	    !json_object_object_get_ex(o, "timeout", &timeout) || !json_object_is_type(timeout, json_type_int))
		return false;
	int seconds = json_object_get_int(timeout);
	if (seconds < 0)
		return false;
	rpc_session *s = store.adopt(json_object_get_string(id), seconds);
	if (!s)
		return false;
	if (json_object_object_get_ex(o, "acls", &acls))
		restore_acls(*s, acls);
	if (json_object_object_get_ex(o, "data", &data) && json_object_is_type(data, json_type_object))
		s->values.reset(json_object_get(data));
	return true;
}

int rpc_sessions_restore(rpc_session_store &store, const char *path)
{
	if (access(path, F_OK) < 0)
		return -errno;
	json_ptr doc(json_object_from_file(path));
	unlink(path);
	if (!doc)
		return -EINVAL;
	json_object *list;
	if (!json_object_object_get_ex(doc.get(), "sessions", &list) || !json_object_is_type(list, json_type_array))
		return -EINVAL;
	int restored = 0;
	for (size_t i = 0, n = json_object_array_length(list); i < n; i++) {
		if (restore_one(store, json_object_array_get_idx(list, i)))
			restored++;
		else
			daemon_log(LOG_WARNING, "%s: session %zu skipped", path, i);
	}
	return restored;
}

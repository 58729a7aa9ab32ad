// Publishing, withdrawing and looking up objects.
#include "core.h"

#include <string.h>

#include "blobmsg.h"

namespace ubusd
{

namespace
{

// A lookup pattern is an exact name, or a prefix followed by "*".
bool name_matches(const char *pattern, const std::string &name)
{
	size_t len = strlen(pattern);
	// For "net*" the first three characters are compared, so "net" and "network" match and "ne"
	// does not. A lone "*" compares none and matches every name. The length test keeps len - 1
	// from wrapping on an empty pattern.
	if (len > 0 && pattern[len - 1] == '*')
		return name.compare(0, len - 1, pattern, len - 1) == 0;
	return name == pattern;
}

// A signature is a run of named blobmsg tables, one per method, each
// naming its arguments with their types.
bool signature_ok(const blob_attr *sig)
{
	blob_attr *pos;
	size_t rem;
	blob_for_each_attr(pos, sig, rem)
	{
		if (blobmsg_type(pos) != BLOBMSG_TYPE_TABLE || !blobmsg_check_attr(pos, true))
			return false;
	}
	// The walk stops early at an attribute that doesn't fit the remaining bytes, so a nonzero rem
	// means a malformed tail. An empty signature passes.
	return rem == 0;
}

} // namespace

void core::send_object_data(bus_client *c, uint16_t seq, const bus_object *obj, bool signature)
{
	// buf_ is shared by the messages the daemon builds, so this discards the previous one.
	buf_.reset(0);
	blob_put_string(buf_.get(), UBUS_ATTR_OBJPATH, obj->name.c_str());
	blob_put_int32(buf_.get(), UBUS_ATTR_OBJID, (int32_t)obj->id);
	blob_put_int32(buf_.get(), UBUS_ATTR_OBJTYPE, (int32_t)obj->type->id);
	if (signature && obj->type->signature)
		blob_put_raw(buf_.get(), obj->type->signature.get(),
		             (unsigned int)blob_pad_len(obj->type->signature.get()));
	queue(c, UBUS_MSG_DATA, seq, UBUS_DAEMON_ID, buf_.head());
}

void core::handle_lookup(bus_client *c, const ubus_wire::header &hdr, blob_attr **tb)
{
	const char *pattern = tb[UBUS_ATTR_OBJPATH] ? blob_get_string(tb[UBUS_ATTR_OBJPATH]) : "*";
	bool found = false;
	for (const auto &[name, obj] : reg_.by_name()) {
		if (!name_matches(pattern, name))
			continue;
		send_object_data(c, hdr.seq, obj, true);
		found = true;
	}
	// Listing everything succeeds even with no objects published, while "net*" or an exact name
	// without a match is NOT_FOUND.
	bool listing_all = strcmp(pattern, "*") == 0;
	send_status(c, hdr.seq, found || listing_all ? UBUS_STATUS_OK : UBUS_STATUS_NOT_FOUND);
}

// Sets out only on success. The name is checked before a type is created, so a refused name leaves
// no type without an object.
int core::add_object(bus_client *c, blob_attr **tb, bus_object *&out)
{
	if (!tb[UBUS_ATTR_OBJPATH])
		return UBUS_STATUS_INVALID_ARGUMENT;
	std::string name = blob_get_string(tb[UBUS_ATTR_OBJPATH]);
	if (name.empty())
		return UBUS_STATUS_INVALID_ARGUMENT;
	if (!acl_.may_publish(c->who, name.c_str()))
		return UBUS_STATUS_PERMISSION_DENIED;
	if (reg_.find(name))
		return UBUS_STATUS_INVALID_ARGUMENT;

	bus_type *type = nullptr;
	// Type id 0 counts as no id. With a nonzero id, a signature sent along is ignored.
	if (tb[UBUS_ATTR_OBJTYPE] && blob_get_u32(tb[UBUS_ATTR_OBJTYPE]) != 0) {
		type = reg_.find_type(blob_get_u32(tb[UBUS_ATTR_OBJTYPE]));
		if (!type)
			return UBUS_STATUS_NOT_FOUND;
	} else {
		// A missing signature is accepted and reaches add_type as null.
		blob_attr *sig = tb[UBUS_ATTR_SIGNATURE];
		if (sig && !signature_ok(sig))
			return UBUS_STATUS_INVALID_ARGUMENT;
		type = reg_.add_type(sig);
		if (!type)
			return UBUS_STATUS_UNKNOWN_ERROR;
	}
	out = reg_.add_object(c->id, name, type);
	c->objects.push_back(out->id);
	return UBUS_STATUS_OK;
}

void core::handle_add_object(bus_client *c, const ubus_wire::header &hdr, blob_attr **tb)
{
	bus_object *obj = nullptr;
	int status = add_object(c, tb, obj);
	// The DATA carrying the new ids goes ahead of the STATUS, which ends the reply.
	if (status == UBUS_STATUS_OK)
		send_object_data(c, hdr.seq, obj, false);
	send_status(c, hdr.seq, status, obj ? obj->id : 0);
}

// c must be the owner, as only its list is searched. The list entry goes first, while obj is still
// in the registry that owns it.
void core::drop_object(bus_client *c, bus_object *obj)
{
	auto &mine = c->objects;
	for (size_t i = 0; i < mine.size(); i++) {
		if (mine[i] == obj->id) {
			mine.erase(mine.begin() + (long)i);
			break;
		}
	}
	reg_.remove_object(obj);
}

void core::handle_remove_object(bus_client *c, const ubus_wire::header &hdr, blob_attr **tb)
{
	if (!tb[UBUS_ATTR_OBJID]) {
		send_status(c, hdr.seq, UBUS_STATUS_INVALID_ARGUMENT);
		return;
	}
	uint32_t id = blob_get_u32(tb[UBUS_ATTR_OBJID]);
	bus_object *obj = reg_.find(id);
	if (!obj) {
		send_status(c, hdr.seq, UBUS_STATUS_NOT_FOUND);
		return;
	}
	if (obj->owner != c->id) {
		send_status(c, hdr.seq, UBUS_STATUS_PERMISSION_DENIED);
		return;
	}
	// The reply reads the object's name and type, so it must precede drop_object; the final status
	// uses the saved id.
	send_object_data(c, hdr.seq, obj, false);
	drop_object(c, obj);
	send_status(c, hdr.seq, UBUS_STATUS_OK, id);
}

} // namespace ubusd

/*
 * Keeps the published objects, their types and the one id space that clients, objects and types
 * share. Objects are owned by the id map, while the name map only points at them, so both must
 * change together. A type lives as long as its count of objects is above zero.
 */
#include "registry.h"

#include <stdlib.h>

namespace ubusd
{

bus_object *registry::find(uint32_t id)
{
	auto it = objects_.find(id);
	return it == objects_.end() ? nullptr : it->second.get();
}

bus_object *registry::find(const std::string &name)
{
	auto it = by_name_.find(name);
	return it == by_name_.end() ? nullptr : it->second;
}

bus_type *registry::find_type(uint32_t id)
{
	auto it = types_.find(id);
	return it == types_.end() ? nullptr : it->second.get();
}

uint32_t registry::new_id()
{
	// Ids are never 0 (the daemon's own) and are not reused while held.
	while (next_id_ == 0 || used_.count(next_id_))
		next_id_++;
	uint32_t id = next_id_++;
	used_[id] = true;
	return id;
}

bus_type *registry::add_type(const blob_attr *signature)
{
	auto type = std::make_unique<bus_type>();
	if (signature) {
		// The caller's signature lies in a received message, so the type keeps its own copy. The
		// id is taken afterwards, so a failed copy leaves none held.
		type->signature.reset(blob_memdup(signature));
		if (!type->signature)
			return nullptr;
	}
	type->id = new_id();
	bus_type *raw = type.get();
	types_[raw->id] = std::move(type);
	return raw;
}

bus_object *registry::add_object(uint32_t owner, const std::string &name, bus_type *type)
{
	auto obj = std::make_unique<bus_object>();
	obj->id = new_id();
	obj->owner = owner;
	obj->name = name;
	obj->type = type;
	type->users++;
	bus_object *raw = obj.get();
	// An existing entry would be overwritten, so the caller must check first that the name is
	// free.
	by_name_[name] = raw;
	objects_[raw->id] = std::move(obj);
	return raw;
}

void registry::remove_object(bus_object *obj)
{
	bus_type *type = obj->type;
	by_name_.erase(obj->name);
	release_id(obj->id);
	objects_.erase(obj->id); // frees obj
	if (--type->users == 0) {
		release_id(type->id);
		types_.erase(type->id);
	}
}

} // namespace ubusd

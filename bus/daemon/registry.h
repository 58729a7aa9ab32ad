// The objects and object types known to the daemon.
//
// An object belongs to the client that added it and is dropped with it. A
// type holds the signature its first object announced; later objects may
// name the type by id instead of sending the signature again. A type lives
// as long as some object uses it.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "blob.h"

namespace ubusd
{

struct bus_type {
	uint32_t id = 0;
	int users = 0;
	// The SIGNATURE attribute as announced (a malloc'ed copy).
	std::unique_ptr<blob_attr, void (*)(void *)> signature{nullptr, free};
};

struct bus_object {
	uint32_t id = 0;
	uint32_t owner = 0;
	std::string name;
	bus_type *type = nullptr;
};

class registry
{
      public:
	bus_object *find(uint32_t id);
	bus_object *find(const std::string &name);
	bus_type *find_type(uint32_t id);

	// Takes a fresh id that no client, object or type holds.
	uint32_t new_id();
	void reserve_id(uint32_t id)
	{
		used_[id] = true;
	}
	void release_id(uint32_t id)
	{
		used_.erase(id);
	}

	bus_type *add_type(const blob_attr *signature);
	bus_object *add_object(uint32_t owner, const std::string &name, bus_type *type);
	void remove_object(bus_object *obj);

	// Objects in name order, for lookups by pattern.
	const std::map<std::string, bus_object *> &by_name() const
	{
		return by_name_;
	}
	size_t type_count() const
	{
		return types_.size();
	}

      private:
	uint32_t next_id_ = 1;
	std::unordered_map<uint32_t, bool> used_;
	std::unordered_map<uint32_t, std::unique_ptr<bus_object>> objects_;
	std::unordered_map<uint32_t, std::unique_ptr<bus_type>> types_;
	std::map<std::string, bus_object *> by_name_;
};

} // namespace ubusd

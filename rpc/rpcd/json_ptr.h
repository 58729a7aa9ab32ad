// Owning pointer to a json-c object.
#pragma once

#include <json-c/json.h>
#include <memory>

struct rpc_json_release {
	void operator()(json_object *o) const
	{
		json_object_put(o);
	}
};
using rpc_json_ptr = std::unique_ptr<json_object, rpc_json_release>;

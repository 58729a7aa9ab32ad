// The owner of a json-c object: one reference, given back (json_object_put)
// when the holder goes. Objects reached inside one (json_object_object_get
// and the like) are borrowed from it and need no holder of their own.
#pragma once

#include <json-c/json.h>
#include <memory>

struct json_release {
	void operator()(json_object *o) const
	{
		json_object_put(o);
	}
};
using json_ptr = std::unique_ptr<json_object, json_release>;

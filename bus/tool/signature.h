// Text form of a method signature for `ubus list -v`.
#pragma once

#include <string>

#include "blob.h"

// "name":{"arg":"Type",...} for one method table of a signature.
std::string format_method_signature(const blob_attr *method);
const char *blobmsg_type_name(int type);

// The bus object `network.interface` with its one method, `dump`.
#pragma once

struct ubus_context;

// confdir: where the `network` package is read from (NULL: the default).
// Returns a bus status.
int interface_object_register(ubus_context *ctx, const char *confdir);

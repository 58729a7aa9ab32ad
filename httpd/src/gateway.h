// The JSON-RPC gateway to the bus: a POST under the gateway prefix whose
// body is one request, answered by one reply, or an array of requests (a
// batch), answered by the array of their replies in the same order once
// all of them are done. The requests of a batch run side by side.
#pragma once

struct client;

void gateway_start(client *c);

// The server's fixed limits on what clients send and ask for, in one
// place so that the usage text states the numbers in force.
#pragma once

#include <cstddef>

// A request head must arrive whole this long after its first byte, or it
// is answered with 408 and the connection closes; a byte now and then
// does not keep a connection.
constexpr int head_timeout_ms = 10000;
// A kept-alive connection that sends nothing for this long is closed.
constexpr int idle_timeout_ms = 30000;
// A body that stops coming, or an answer that the client stops taking, for
// this long ends the connection.
constexpr int transfer_idle_ms = 30000;

// A request body is held in memory until the request is handled, so it is
// bounded: the gateway takes JSON-RPC batches and CGI programs form posts,
// both small. Anything larger is refused (413) before it is read.
constexpr unsigned long long gateway_body_limit = 1024 * 1024;
constexpr unsigned long long cgi_body_limit = 1024 * 1024;
constexpr unsigned long long file_body_limit = 64 * 1024;

// A JSON-RPC batch of more requests is answered with one -32600 error.
constexpr size_t gateway_max_batch = 128;
// Replies of one body held at once, as text; a reply that would pass it is
// replaced by a -32603 error.
constexpr size_t gateway_max_answer = 4 * 1024 * 1024;
// A look-up of an object's id, or of the objects `list` asks for, that the
// bus daemon leaves unanswered this long gets -32000, as when the bus is
// down: a stalled daemon never holds the gateway's callers for long.
constexpr int gateway_lookup_timeout_ms = 10000;
// Requests of one batch on the bus at once, and started in one turn of
// the loop, so a batch never holds up other clients for long.
constexpr size_t gateway_batch_parallel = 16;

// What produces the response to one request: a file, a CGI program or a
// gateway batch. The connection owns it and destroys it once the response
// is complete or the connection goes; destroying it stops whatever it
// still runs (the child process, the bus requests).
#pragma once

struct responder {
	virtual ~responder() = default;
	// The connection's write buffer has drained: produce more.
	virtual void on_drain() {}
};

// Static files from the document root. A small file leaves in one write
// with its head; a larger one goes from the file to the socket in the
// kernel (sendfile), as fast as the socket takes it, so it never sits in
// memory and is never copied through the server.
#pragma once

struct client;
struct route;

void static_file_start(client *c, const route &r);

// Static files from the document root, streamed as the connection takes
// them so that a large file never sits in memory whole.
#pragma once

struct client;
struct route;

void static_file_start(client *c, const route &r);

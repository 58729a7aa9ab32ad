// Depth-first removal of a directory tree.
#pragma once

// Removes everything beneath `dir` and then `dir` itself. Stops at the
// first entry that cannot be removed and returns its bus status; what was
// removed so far stays removed. 0 when the whole tree is gone.
int rpc_file_remove_tree(const char *dir);

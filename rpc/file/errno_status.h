// Failing system calls answer the caller with a bus status derived from
// their error number.
#pragma once

// Status for the error number `err`.
int rpc_file_status_of(int err);

// Status for the current errno; call it right after the failing step.
int rpc_file_errno_status();

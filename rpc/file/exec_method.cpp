// exec: runs a program for the caller and answers, later, with its exit
// status and output.
//
// Who may run what: a session granted the bare program path may run it with
// any parameters; otherwise the whole command line must be granted. Loader
// and C-library variables in `env` are refused outright, whatever the
// grant: with them one harmless granted program would run any code as root.
#include <cstdlib>
#include <cstring>

#include <blobmsg.h>
#include <libubus.h>

#include "acl_check.h"
#include "bus_status.h"
#include "canon_path.h"
#include "exec_check.h"
#include "exec_job.h"
#include "exec_lookup.h"
#include "methods.h"
#include "policies.h"

static char rpc_file_candidate[rpc_file_candidate_size];
static char rpc_file_cmdline[rpc_file_cmdline_size];

static bool exec_granted(blob_attr *session, const char *program, blob_attr *params)
{
	if (rpc_file_acl_check(session, program, "exec"))
		return true;
	if (!params || strlen(program) >= rpc_file_cmdline_size)
		return false;
	if (!rpc_file_build_cmdline(program, params, rpc_file_cmdline))
		return false;
	return rpc_file_acl_check(session, rpc_file_cmdline, "exec");
}

RPC_FILE_HANDLER(rpc_file_exec)
{
	(void)obj;
	(void)method;
	blob_attr *tb[EXEC_ARG_COUNT];
	blobmsg_parse(rpc_file_exec_policy, EXEC_ARG_COUNT, tb, msg ? blob_data(msg) : nullptr,
	              msg ? unsigned(blob_len(msg)) : 0);
	if (!tb[EXEC_ARG_COMMAND])
		return RPC_FILE_INVALID_ARGUMENT;

	const char *found =
	        rpc_file_find_program(blobmsg_get_string(tb[EXEC_ARG_COMMAND]), getenv("PATH"), rpc_file_candidate);
	if (!found)
		return RPC_FILE_NOT_FOUND;

	char *program = rpc_file_canon_path(found);
	if (!program)
		return RPC_FILE_UNKNOWN_ERROR;

	if (!exec_granted(tb[EXEC_ARG_SESSION], program, tb[EXEC_ARG_PARAMS]))
		return RPC_FILE_PERMISSION_DENIED;
	if (rpc_file_env_refused(tb[EXEC_ARG_ENV]))
		return RPC_FILE_PERMISSION_DENIED;

	return rpc_file_exec_start(ctx, req, program, tb[EXEC_ARG_PARAMS], tb[EXEC_ARG_ENV]);
}

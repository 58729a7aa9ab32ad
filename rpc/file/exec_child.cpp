// The set-up report pipe is close-on-exec: a successful execv closes it
// unseen, while a failure before or in execv writes its bus status there
// for the job to pick up once the child has been reaped.
#include "exec_child.h"

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include <blobmsg.h>
#include <uloop.h>

#include "bus_status.h"
#include "errno_status.h"

// Slots of the argument vector: the program, 253 parameters, the end mark.
static constexpr int max_child_params = 253;

[[noreturn]] static void fail(int setup_fd, int status)
{
	ssize_t n = write(setup_fd, &status, sizeof(status));
	(void)n;
	_exit(127);
}

static void close_above_stderr(int fd)
{
	if (fd > 2)
		close(fd);
}

// The standard streams: /dev/null in, the pipes out.
static bool redirect(const rpc_file_child_fds &fds)
{
	int null_fd = open("/dev/null", O_RDWR);
	if (null_fd < 0)
		return false;
	dup2(null_fd, 0);
	dup2(fds.out[1], 1);
	dup2(fds.err[1], 2);
	close_above_stderr(null_fd);
	close_above_stderr(fds.out[0]);
	close_above_stderr(fds.out[1]);
	close_above_stderr(fds.err[0]);
	close_above_stderr(fds.err[1]);
	return true;
}

// program, then the string elements of params; a status other than 0 when
// the vector cannot be made.
static int build_argv(const char *program, blob_attr *params, char ***argv_out)
{
	char **argv = static_cast<char **>(calloc(max_child_params + 2, sizeof(char *)));
	if (!argv)
		return RPC_FILE_UNKNOWN_ERROR;
	int argc = 0;
	argv[argc++] = const_cast<char *>(program);

	blob_attr *cur;
	size_t rem;
	blobmsg_for_each_attr(cur, params, rem)
	{
		if (blobmsg_type(cur) != BLOBMSG_TYPE_STRING)
			continue;
		if (argc > max_child_params)
			return RPC_FILE_INVALID_ARGUMENT;
		argv[argc++] = blobmsg_get_string(cur);
	}
	*argv_out = argv;
	return RPC_FILE_OK;
}

static void set_env(blob_attr *env)
{
	blob_attr *cur;
	size_t rem;
	blobmsg_for_each_attr(cur, env, rem)
	{
		if (blobmsg_type(cur) == BLOBMSG_TYPE_STRING)
			setenv(blobmsg_name(cur), blobmsg_get_string(cur), 1);
	}
}

void rpc_file_exec_child(const char *program, blob_attr *params, blob_attr *env, const rpc_file_child_fds &fds)
{
	uloop_done();

	if (!redirect(fds))
		fail(fds.setup, RPC_FILE_UNKNOWN_ERROR);

	char **argv = nullptr;
	if (int status = build_argv(program, params, &argv); status != RPC_FILE_OK)
		fail(fds.setup, status);

	set_env(env);
	execv(program, argv);
	fail(fds.setup, rpc_file_errno_status());
}

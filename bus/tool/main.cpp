// ubus [-s SOCKET] [-t SECONDS] list [-v] [PATTERN]
// ubus [-s SOCKET] [-t SECONDS] call OBJECT METHOD [JSON]
//
// The bus from the shell. `list` names the published objects (with -v their
// ids and method signatures); `call` prints each reply table as indented
// JSON and exits with the call's bus status.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "blobmsg_json.h"
#include "libubus.h"
#include "message_buf.h"
#include "signature.h"

namespace
{

struct options {
	const char *socket = nullptr;
	int timeout_s = 30;
};

// What the command line asks for, checked in full before connecting.
struct command {
	bool list = false;
	bool verbose = false;
	const char *pattern = nullptr;
	const char *object = nullptr;
	const char *method = nullptr;
	message_buf args; // the call's argument table
};

int usage(const char *prog)
{
	fprintf(stderr,
	        "Usage: %s [-s SOCKET] [-t SECONDS] list [-v] [PATTERN]\n"
	        "       %s [-s SOCKET] [-t SECONDS] call OBJECT METHOD [JSON]\n",
	        prog, prog);
	return UBUS_STATUS_INVALID_COMMAND;
}

int report(int status)
{
	if (status != UBUS_STATUS_OK)
		fprintf(stderr, "Command failed: %s\n", ubus_strerror(status));
	return status;
}

// 0, or the status to exit with.
int parse_command(int argc, char **argv, const char *prog, command &cmd)
{
	if (argc < 1)
		return usage(prog);
	if (strcmp(argv[0], "list") == 0) {
		cmd.list = true;
		int i = 1;
		if (i < argc && strcmp(argv[i], "-v") == 0) {
			cmd.verbose = true;
			i++;
		}
		if (argc - i > 1)
			return usage(prog);
		cmd.pattern = i < argc ? argv[i] : nullptr;
		return 0;
	}
	if (strcmp(argv[0], "call") != 0 || argc < 3 || argc > 4)
		return usage(prog);
	cmd.object = argv[1];
	cmd.method = argv[2];
	if (cmd.args.status() < 0)
		return report(UBUS_STATUS_UNKNOWN_ERROR);
	if (argc == 4 && !blobmsg_add_json_from_string(cmd.args.get(), argv[3])) {
		fprintf(stderr, "Failed to parse message data\n");
		return UBUS_STATUS_INVALID_ARGUMENT;
	}
	return 0;
}

void print_object(ubus_context *, ubus_object_data *obj, void *priv)
{
	if (!*static_cast<const bool *>(priv)) {
		printf("%s\n", obj->path);
		return;
	}
	printf("'%s' @%08x\n", obj->path, obj->id);
	const blob_attr *method;
	size_t rem;
	blob_for_each_attr(method, obj->signature, rem) printf("\t%s\n", format_method_signature(method).c_str());
}

void print_reply(ubus_request *, int, blob_attr *msg)
{
	char *text = blobmsg_format_json_indent(msg, true, 0);
	if (!text)
		return;
	printf("%s\n", text);
	free(text);
}

int run(ubus_context *ctx, const options &opt, command &cmd)
{
	if (cmd.list)
		return report(ubus_lookup(ctx, cmd.pattern, print_object, &cmd.verbose));
	uint32_t id;
	int status = ubus_lookup_id(ctx, cmd.object, &id);
	if (status == UBUS_STATUS_OK)
		status = ubus_invoke(ctx, id, cmd.method, cmd.args.head(), print_reply, nullptr, opt.timeout_s * 1000);
	fflush(stdout);
	return report(status);
}

} // namespace

int main(int argc, char **argv)
{
	options opt;
	int ch;
	while ((ch = getopt(argc, argv, "+s:t:")) != -1) {
		switch (ch) {
		case 's':
			opt.socket = optarg;
			break;
		case 't':
			opt.timeout_s = atoi(optarg);
			break;
		default:
			return usage(argv[0]);
		}
	}
	command cmd;
	if (int rc = parse_command(argc - optind, argv + optind, argv[0], cmd); rc != 0)
		return rc;

	ubus_context *ctx = ubus_connect(opt.socket);
	if (!ctx) {
		fprintf(stderr, "Failed to connect to ubus\n");
		return UBUS_STATUS_CONNECTION_FAILED;
	}
	int status = run(ctx, opt, cmd);
	ubus_free(ctx);
	return status;
}

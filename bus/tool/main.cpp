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
#include "signature.h"

namespace
{

struct options {
	const char *socket = nullptr;
	int timeout_s = 30;
	bool verbose = false;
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

void print_object(ubus_context *, ubus_object_data *obj, void *priv)
{
	const options &opt = *static_cast<const options *>(priv);
	if (!opt.verbose) {
		printf("%s\n", obj->path);
		return;
	}
	printf("'%s' @%08x\n", obj->path, obj->id);
	const blob_attr *method;
	size_t rem;
	blob_for_each_attr(method, obj->signature, rem) printf("\t%s\n", format_method_signature(method).c_str());
}

int run_list(ubus_context *ctx, options &opt, int argc, char **argv)
{
	int optind_local = 0;
	if (optind_local < argc && strcmp(argv[optind_local], "-v") == 0) {
		opt.verbose = true;
		optind_local++;
	}
	if (argc - optind_local > 1)
		return usage("ubus");
	const char *pattern = optind_local < argc ? argv[optind_local] : nullptr;
	return report(ubus_lookup(ctx, pattern, print_object, &opt));
}

void print_reply(ubus_request *, int, blob_attr *msg)
{
	char *text = blobmsg_format_json_indent(msg, true, 0);
	if (!text)
		return;
	printf("%s\n", text);
	free(text);
}

int run_call(ubus_context *ctx, const options &opt, int argc, char **argv)
{
	if (argc < 2 || argc > 3)
		return usage("ubus");
	blob_buf args{};
	blobmsg_buf_init(&args);
	if (argc == 3 && !blobmsg_add_json_from_string(&args, argv[2])) {
		fprintf(stderr, "Failed to parse message data\n");
		blob_buf_free(&args);
		return UBUS_STATUS_INVALID_ARGUMENT;
	}
	uint32_t id;
	int status = ubus_lookup_id(ctx, argv[0], &id);
	if (status == UBUS_STATUS_OK)
		status = ubus_invoke(ctx, id, argv[1], args.head, print_reply, nullptr, opt.timeout_s * 1000);
	blob_buf_free(&args);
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
	if (optind >= argc)
		return usage(argv[0]);
	const char *command = argv[optind++];
	if (strcmp(command, "list") != 0 && strcmp(command, "call") != 0)
		return usage(argv[0]);

	ubus_context *ctx = ubus_connect(opt.socket);
	if (!ctx) {
		fprintf(stderr, "Failed to connect to ubus\n");
		return UBUS_STATUS_CONNECTION_FAILED;
	}
	int status = strcmp(command, "list") == 0 ? run_list(ctx, opt, argc - optind, argv + optind)
	                                          : run_call(ctx, opt, argc - optind, argv + optind);
	ubus_free(ctx);
	return status;
}

// jshn: the JSON converter behind /usr/share/libubox/jshn.sh.
//
//   jshn [-p prefix] -r TEXT     print the shell commands that load TEXT
//   jshn [-p prefix] -R FILE     the same for the content of FILE
//   jshn [-p prefix] [-i] [-n] [-o FILE] -w
//                                print (or write to FILE) the document that
//                                the exported variables hold
//
// The prefix is the shell library's namespace. Loading never prints a
// partial result: either the whole document's commands or nothing.
#include "jshn_names.h"
#include "jshn_read.h"
#include "jshn_write.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace
{

// The pointers refer to argv strings or literals and are not owned. Once parse_options succeeds,
// exactly one of text, in_file and write is set.
struct options {
	const char *prefix = "";
	const char *text = nullptr;
	const char *in_file = nullptr;
	const char *out_file = nullptr;
	bool write = false;
	bool indent = false;
	bool no_newline = false;
};

int usage(const char *prog)
{
	fprintf(stderr,
	        "Usage: %s [-p prefix] -r <json> | -R <file> | [-i] [-n] [-o <file>] -w\n"
	        "  -p <prefix>  variable prefix of the document (namespace)\n"
	        "  -r <json>    print the shell commands that load the JSON text\n"
	        "  -R <file>    the same for the JSON text of a file\n"
	        "  -w           print the document as JSON text\n"
	        "  -i           indented output\n"
	        "  -n           no newline at the end\n"
	        "  -o <file>    write the output to a file\n",
	        prog);
	return 2;
}

// Returns 0, or the exit status 2, which main passes on unchanged.
int parse_options(int argc, char **argv, options &opt)
{
	int c;
	while ((c = getopt(argc, argv, "p:r:R:wino:")) != -1) {
		switch (c) {
		case 'p':
			opt.prefix = optarg;
			break;
		case 'r':
			opt.text = optarg;
			break;
		case 'R':
			opt.in_file = optarg;
			break;
		case 'w':
			opt.write = true;
			break;
		case 'i':
			opt.indent = true;
			break;
		case 'n':
			opt.no_newline = true;
			break;
		case 'o':
			opt.out_file = optarg;
			break;
		default:
			return usage(argv[0]);
		}
	}
	// The pointers are counted, not their content, so -r with an empty text is still an action.
	// Giving -r and -w makes 2, giving neither -r, -R nor -w makes 0, and both are refused.
	// Repeating -r counts once and the last text wins.
	int actions = (opt.text != nullptr) + (opt.in_file != nullptr) + opt.write;
	if (actions != 1 || optind != argc)
		return usage(argv[0]);
	if (!jshn_valid_prefix(opt.prefix)) {
		fprintf(stderr, "Invalid namespace '%s'\n", opt.prefix);
		return 2;
	}
	return 0;
}

// write may take only part of the data, so the loop resumes at done. A result of 0 counts as
// failure, or the loop could spin forever.
bool write_all(int fd, const std::string &s)
{
	size_t done = 0;
	while (done < s.size()) {
		ssize_t n = write(fd, s.data() + done, s.size() - done);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			return false;
		done += static_cast<size_t>(n);
	}
	return true;
}

// Appends the file's bytes to text and returns 0 or a negative errno. After a read error text may
// hold the part read so far.
int read_file(const char *path, std::string &text)
{
	int fd = open(path, O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return -errno;
	char buf[4096];
	ssize_t n;
	while ((n = read(fd, buf, sizeof buf)) != 0) {
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0) {
			// Saved first because close may change errno.
			int err = errno;
			close(fd);
			return -err;
		}
		text.append(buf, static_cast<size_t>(n));
	}
	close(fd);
	return 0;
}

// Exit status: 3 when the file cannot be read, 1 when parsing or output fails.
int load(const options &opt)
{
	std::string text;
	if (opt.in_file) {
		if (read_file(opt.in_file, text) < 0) {
			fprintf(stderr, "Error opening %s\n", opt.in_file);
			return 3;
		}
	} else {
		text = opt.text;
	}
	std::string commands;
	if (jshn_read(text, opt.prefix, commands) < 0) {
		fprintf(stderr, "Failed to parse message data\n");
		return 1;
	}
	return write_all(STDOUT_FILENO, commands) ? 0 : 1;
}

// Exit status: 3 when the output file cannot be opened, 1 for other failures.
int dump(const options &opt)
{
	std::string text;
	jshn_write_options wopt;
	wopt.indent = opt.indent;
	if (jshn_write(
	            opt.prefix, [](const std::string &name) { return static_cast<const char *>(getenv(name.c_str())); },
	            wopt, text) < 0) {
		fprintf(stderr, "Out of memory\n");
		return 1;
	}
	if (!opt.no_newline)
		text += '\n';
	if (!opt.out_file)
		return write_all(STDOUT_FILENO, text) ? 0 : 1;

	// Opened only after the text is complete, because O_TRUNC empties the file: a failed build
	// leaves the old content alone.
	int fd = open(opt.out_file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
	if (fd < 0) {
		fprintf(stderr, "Error opening %s\n", opt.out_file);
		return 3;
	}
	bool ok = write_all(fd, text);
	// close can report a delayed write error, so its result counts too. It runs even after
	// write_all failed, which keeps the descriptor from leaking.
	if (close(fd) != 0)
		ok = false;
	if (!ok) {
		fprintf(stderr, "Error writing %s\n", opt.out_file);
		return 1;
	}
	return 0;
}

} // namespace

int main(int argc, char **argv)
{
	options opt;
	if (int rc = parse_options(argc, argv, opt); rc != 0)
		return rc;
	// Without -w, load can rely on text being set whenever in_file is not.
	return opt.write ? dump(opt) : load(opt);
}

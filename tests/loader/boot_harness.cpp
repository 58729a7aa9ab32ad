/*
 * Runs the host tools as child processes and gathers exit status, output and report. The image
 * helpers write their input, run mkbootimage and return the image path, which boot passes to
 * bootsim as its first argument. Inputs, images and captured output share one temporary directory,
 * so a later run replaces the captured output of the one before, and the same image name is
 * overwritten.
 */
#include "boot_harness.h"

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

extern char **environ;

namespace
{

// A file that cannot be opened gives an empty string, because its buffer reports end of file at
// once.
std::string slurp(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Splits at the first equals sign, so later ones stay in the value. Lines without one are skipped,
// and a repeated key keeps its last value.
std::map<std::string, std::string> parse_report(const std::string &text)
{
	std::map<std::string, std::string> report;
	std::istringstream lines(text);
	for (std::string line; std::getline(lines, line);)
		if (auto eq = line.find('='); eq != std::string::npos)
			report[line.substr(0, eq)] = line.substr(eq + 1);
	return report;
}

} // namespace

boot_harness::boot_harness()
{
	const char *bin = getenv("TARSINU_BIN");
	bin_ = bin ? bin : ".";
	char templ[] = "/tmp/tarsinu-boot-XXXXXX";
	const char *made = mkdtemp(templ);
	dir_ = made ? made : "/tmp";
}

boot_harness::~boot_harness()
{
	std::string cmd = "rm -rf '" + dir_ + "'";
	// The fallback /tmp is shared with other programs, so it must not be deleted; the test on the
	// left keeps rm from running.
	if (dir_ != "/tmp" && system(cmd.c_str()) != 0)
		ADD_FAILURE() << "could not remove " << dir_;
}

std::string boot_harness::write(const std::string &name, const std::vector<uint8_t> &bytes) const
{
	std::ofstream out(path(name), std::ios::binary);
	out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
	return path(name);
}

std::vector<uint8_t> boot_harness::read(const std::string &name) const
{
	std::string s = slurp(path(name));
	return std::vector<uint8_t>(s.begin(), s.end());
}

tool_run boot_harness::run(const std::string &tool, const std::vector<std::string> &args) const
{
	std::string program = bin_ + "/" + tool;
	std::vector<std::string> all{program};
	all.insert(all.end(), args.begin(), args.end());
	// These pointers lead into the strings of all, which must be complete before the loop and stay
	// unchanged until the spawn.
	std::vector<char *> argv;
	for (auto &a : all)
		argv.push_back(const_cast<char *>(a.c_str()));
	argv.push_back(nullptr);

	std::string out_path = path("stdout"), err_path = path("stderr");
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	// Truncation keeps the tail of a longer earlier output from showing up in this run.
	posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
	posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
	pid_t pid;
	tool_run r;
	int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
	posix_spawn_file_actions_destroy(&actions);
	// posix_spawn returns its error number directly. The early return leaves status at -1, which
	// no exited or killed child can produce.
	if (rc != 0) {
		ADD_FAILURE() << "cannot start " << program;
		return r;
	}
	int wstatus = 0;
	waitpid(pid, &wstatus, 0);
	// A child killed by a signal gives 128 plus the signal number, as in a shell: SIGSEGV, 11,
	// becomes 139.
	r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
	r.out = slurp(out_path);
	r.err = slurp(err_path);
	r.report = parse_report(r.err);
	return r;
}

std::string boot_harness::image_from_stream(const std::vector<uint8_t> &stream, const std::string &name) const
{
	std::string s = write(name + ".lzma", stream);
	tool_run r = run("mkbootimage", {"--stream", s, "-o", path(name)});
	// The ASSERT macros return without a value and cannot be used here, so a failed build is
	// recorded and the path is returned all the same.
	EXPECT_EQ(0, r.status) << r.err;
	return path(name);
}

std::string boot_harness::image_from_kernel(const std::vector<uint8_t> &kernel, const std::string &name) const
{
	std::string k = write(name + ".kernel", kernel);
	tool_run r = run("mkbootimage", {"--kernel", k, "-o", path(name)});
	EXPECT_EQ(0, r.status) << r.err;
	return path(name);
}

tool_run boot_harness::boot(const std::string &image, const std::vector<std::string> &args) const
{
	std::vector<std::string> all{image};
	all.insert(all.end(), args.begin(), args.end());
	return run("bootsim", all);
}

uint32_t hex_value(const std::string &text)
{
	// Base 0 takes both 0x-prefixed and decimal text. Empty text, as from a missing report key,
	// gives 0.
	return static_cast<uint32_t>(strtoul(text.c_str(), nullptr, 0));
}

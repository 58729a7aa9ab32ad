#pragma once
// Runs the host tools the way a developer would: mkbootimage to build an
// image, bootsim to boot it, with the console and the report collected.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct tool_run {
	int status = -1;
	std::string out, err;
	std::map<std::string, std::string> report; // key=value lines of err
};

class boot_harness
{
      public:
	boot_harness();
	~boot_harness();

	std::string path(const std::string &name) const
	{
		return dir_ + "/" + name;
	}
	std::string write(const std::string &name, const std::vector<uint8_t> &bytes) const;
	std::vector<uint8_t> read(const std::string &name) const;

	tool_run run(const std::string &tool, const std::vector<std::string> &args) const;
	// Wraps a prepared stream (or compresses a kernel) into an image file.
	std::string image_from_stream(const std::vector<uint8_t> &stream, const std::string &name = "image.elf") const;
	std::string image_from_kernel(const std::vector<uint8_t> &kernel, const std::string &name = "image.elf") const;
	tool_run boot(const std::string &image, const std::vector<std::string> &args = {}) const;

      private:
	std::string bin_;
	std::string dir_;
};

uint32_t hex_value(const std::string &text);

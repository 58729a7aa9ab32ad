/*
 * Joins the loader's leading bytes and the stream, then stores the address just past the image
 * inside it.
 */
#include <cerrno>

#include "boot_image.h"
#include "loader_image.h"

namespace bootimage
{

int build_raw_image(const std::vector<uint8_t> &stream, std::vector<uint8_t> &raw)
{
	uint64_t length = uint64_t{loader_image::stream_offset} + stream.size();
	if (length > max_raw_image)
		return -EFBIG;
	raw.assign(loader_image::bytes, loader_image::bytes + loader_image::stream_offset);
	raw.insert(raw.end(), stream.begin(), stream.end());

	uint32_t end = link_address + static_cast<uint32_t>(length);
	// Stored big-endian: an end of 0x80123456 goes in as 80 12 34 56.
	for (int i = 0; i < 4; i++)
		raw[loader_image::image_end_offset + i] = static_cast<uint8_t>(end >> (24 - 8 * i));
	return 0;
}

} // namespace bootimage

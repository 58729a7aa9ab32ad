#pragma once
// The raw loader (code and texts) as the cross build produced it, for the
// host tools that put boot images together.

#include <stdint.h>

namespace loader_image
{

extern const unsigned char bytes[];
// Length of the loader part; the stream starts at this offset.
extern const uint32_t stream_offset;
// Offset of the word that must hold the link address of the image's end.
extern const uint32_t image_end_offset;

} // namespace loader_image

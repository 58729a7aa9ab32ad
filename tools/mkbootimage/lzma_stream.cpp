// The encoder is liblzma's raw LZMA1 with the extended options, which can
// leave the end marker out; the 13-byte header is ours, because the raw
// encoder writes none and the stand-alone encoder insists on an end marker
// and an unknown size.

#include "lzma_stream.h"

#include <cerrno>
#include <lzma.h>
#include <memory>

namespace bootimage
{

namespace
{

struct stream_closer {
	void operator()(lzma_stream *s) const
	{
		lzma_end(s);
		delete s;
	}
};
using lzma_handle = std::unique_ptr<lzma_stream, stream_closer>;

void put_le(std::vector<uint8_t> &out, uint64_t value, int bytes)
{
	for (int i = 0; i < bytes; i++)
		out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

int status_of(lzma_ret ret)
{
	return ret == LZMA_MEM_ERROR ? -ENOMEM : -EINVAL;
}

} // namespace

int compress_kernel(const std::vector<uint8_t> &kernel, std::vector<uint8_t> &stream)
{
	lzma_options_lzma options;
	if (lzma_lzma_preset(&options, 6))
		return -EINVAL;
	options.dict_size = stream_dictionary;
	options.lc = 1;
	options.lp = 2;
	options.pb = 2;
	options.ext_flags = 0;
	options.ext_size_low = static_cast<uint32_t>(kernel.size());
	options.ext_size_high = static_cast<uint32_t>(uint64_t{kernel.size()} >> 32);
	lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};

	lzma_handle strm(new lzma_stream LZMA_STREAM_INIT);
	if (lzma_ret ret = lzma_raw_encoder(strm.get(), filters); ret != LZMA_OK)
		return status_of(ret);

	stream.clear();
	stream.push_back(stream_properties);
	put_le(stream, stream_dictionary, 4);
	put_le(stream, kernel.size(), 8);
	size_t header = stream.size();
	stream.resize(header + kernel.size() + kernel.size() / 2 + 4096);

	strm->next_in = kernel.data();
	strm->avail_in = kernel.size();
	strm->next_out = stream.data() + header;
	strm->avail_out = stream.size() - header;
	lzma_ret ret = lzma_code(strm.get(), LZMA_FINISH);
	if (ret != LZMA_STREAM_END)
		return ret == LZMA_OK || ret == LZMA_BUF_ERROR ? -ENOMEM : status_of(ret);
	stream.resize(stream.size() - strm->avail_out);
	return 0;
}

} // namespace bootimage

// Hand-made blob bytes for tests that need malformed input the builder
// would never produce.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace raw
{

inline void put32(std::vector<uint8_t> &out, uint32_t v)
{
	out.push_back((uint8_t)(v >> 24));
	out.push_back((uint8_t)(v >> 16));
	out.push_back((uint8_t)(v >> 8));
	out.push_back((uint8_t)v);
}

// Appends byte by byte: GCC 12 warns falsely on range inserts here.
template <typename Range>
inline void append(std::vector<uint8_t> &out, const Range &r)
{
	for (auto c : r)
		out.push_back((uint8_t)c);
}

inline void pad4(std::vector<uint8_t> &out)
{
	while (out.size() % 4)
		out.push_back(0);
}

// A blobmsg attribute: extended header, name header, value, padding. A
// raw_len other than 0 overrides the length field.
inline std::vector<uint8_t> attr(int type, const std::string &name, const std::vector<uint8_t> &value,
                                 uint32_t raw_len = 0)
{
	std::vector<uint8_t> body;
	body.push_back((uint8_t)(name.size() >> 8));
	body.push_back((uint8_t)name.size());
	append(body, name);
	body.push_back(0);
	pad4(body);
	append(body, value);
	std::vector<uint8_t> out;
	uint32_t len = raw_len ? raw_len : (uint32_t)(4 + body.size());
	put32(out, 0x80000000u | ((uint32_t)type << 24) | len);
	append(out, body);
	pad4(out);
	return out;
}

inline std::vector<uint8_t> u32(uint32_t v)
{
	std::vector<uint8_t> out;
	put32(out, v);
	return out;
}

inline std::vector<uint8_t> str(const std::string &s)
{
	std::vector<uint8_t> out;
	append(out, s);
	out.push_back(0);
	return out;
}

inline std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts)
{
	std::vector<uint8_t> out;
	for (auto &p : parts)
		append(out, p);
	return out;
}

} // namespace raw

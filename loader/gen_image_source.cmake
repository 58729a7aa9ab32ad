# Turns the cross-built raw loader and its symbol list into a C++ source for
# the host tools. Inputs: BIN, SYMBOLS, OUT.
file(READ "${BIN}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${hex}")

file(STRINGS "${SYMBOLS}" lines)
set(link 0x81800000)
foreach(line ${lines})
	if(line MATCHES "^[0-9a-f]*([0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]) [A-Za-z] (loader_image_end|loader_stream_start)$")
		set(sym_${CMAKE_MATCH_2} "${CMAKE_MATCH_1}")
	endif()
endforeach()
if(NOT sym_loader_image_end OR NOT sym_loader_stream_start)
	message(FATAL_ERROR "loader symbols missing in ${SYMBOLS}")
endif()
math(EXPR stream_offset "0x${sym_loader_stream_start} - ${link}")
math(EXPR end_offset "0x${sym_loader_image_end} - ${link}")
if(stream_offset LESS size)
	message(FATAL_ERROR "the loader's stream offset ${stream_offset} lies inside its ${size} bytes")
endif()

file(WRITE "${OUT}.tmp" "// Generated from the cross-built loader; do not edit.
#include \"loader_image.h\"

namespace loader_image {

alignas(4) const unsigned char bytes[${stream_offset}] = {${body}};
const uint32_t stream_offset = ${stream_offset};
const uint32_t image_end_offset = ${end_offset};

} // namespace loader_image
")
file(RENAME "${OUT}.tmp" "${OUT}")

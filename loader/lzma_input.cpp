/*
 * The position lives in the shared statics, so successive calls continue there.
 */
#include "lzma_decoder.h"

uint32_t lzma_input_byte()
{
	loader_statics &s = loader_state();
	s.input_count--;
	const uint8_t *p = pointer_of<const uint8_t>(s.input_pointer);
	s.input_pointer = word_of(p + 1);
	return *p;
}

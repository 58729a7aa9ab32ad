#pragma once
// The boot report on standard error: one key=value line per fact.

#include <cstdio>

#include "board.h"

namespace bootsim
{

const char *outcome_name(outcome o);
void print_report(FILE *out, const boot_result &r, uint32_t unpacked_size);

} // namespace bootsim

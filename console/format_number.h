#pragma once

#include <stdint.h>

// Writes `value` in `base` (2 to 16), after a '-' if `negative`, as a field of at least `width`
// bytes, and returns the field's size. No NUL follows it. The buffer needs room for `width` bytes
// or for the number (33 bytes at most), whichever is more.
//
// A right-adjusted field is filled with `pad`: zeros go after the sign, any other byte before it.
// A left-adjusted field is filled with spaces.
int32_t lp_FormatNumber(char* buffer, uint32_t value, uint32_t base, bool negative, int32_t width,
                        bool left_adjust, char pad, bool upper_case);

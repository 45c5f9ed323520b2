#pragma once

#include <stdint.h>

// The road from startup to the kernel. The arguments are the boot firmware's a0 to a3, which the
// kernel receives unchanged.
extern "C" [[noreturn]] void boot_sequence(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3);

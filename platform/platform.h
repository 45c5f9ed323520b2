// The whole seam between the loader's logic and the machine. The build puts platform/mips or
// platform/host on the include path, and that folder's operations.h defines what is declared here.
#pragma once

#include <stdint.h>

// One 32-bit load from the UART's line status register. Like the store below, it reaches the
// device exactly once and in program order.
inline uint32_t uart_read_lsr();

// One 32-bit store to the UART's transmit holding register, the character in bits 0 to 7.
inline void uart_write_thr(uint8_t character);

// Does nothing, for ever: no wait instruction and no device access.
[[noreturn]] inline void spin_forever();

#include "operations.h"

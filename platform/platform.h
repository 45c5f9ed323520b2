// The whole seam between the loader's logic and the machine. The build puts platform/mips or
// platform/host on the include path, and that folder's operations.h defines what is declared here.
// What startup needs before there is a stack is in platform/mips/operations.inc.
#pragma once

#include <stdint.h>

// ---- UART ----

// One 32-bit load from the UART's line status register. Like the store below, it reaches the
// device exactly once and in program order.
inline uint32_t uart_read_lsr();

// One 32-bit store to the UART's transmit holding register, the character in bits 0 to 7.
inline void uart_write_thr(uint8_t character);

// ---- Memory ----

// PAYLOAD_START and IMAGE_END: the payload's first byte, and one past its last.
inline const uint8_t* payload_start();
inline const uint8_t* payload_end();

// The memory at KERNEL_DEST_ADDR. On the host too it starts on a multiple of 16.
inline uint8_t* kernel_memory();

// The memory at PROB_WORKSPACE, for the probability table.
inline void* prob_workspace();

// For the cache line at this address: Hit_Writeback_Inv_D, then Hit_Invalidate_I. No barrier.
inline void cache_sync_line(uint32_t line);

// ---- The two ways out ----

// Jumps to `entry` through t9 with the four words in a0 to a3, and with sp, ra, s0 to s7 and fp as
// they were when boot_sequence was entered. Only boot_sequence itself may call it.
[[noreturn]] inline void kernel_enter(uint32_t entry, uint32_t a0, uint32_t a1, uint32_t a2,
                                      uint32_t a3);

// Does nothing, for ever: no wait instruction and no device access.
[[noreturn]] inline void spin_forever();

#include "operations.h"

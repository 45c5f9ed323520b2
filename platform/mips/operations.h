// platform/platform.h on the board.
#pragma once

#include "include/memory_map.h"
#include "platform/mips/processor.h"

// Placed by boot/loader.ld.S.
extern "C" const uint8_t PAYLOAD_START[], IMAGE_END[];
extern "C" uint32_t PROB_WORKSPACE[];

inline uint32_t uart_read_lsr() {
    return *reinterpret_cast<volatile uint32_t*>(UART_BASE + UART_REG_LSR);
}

inline void uart_write_thr(uint8_t character) {
    *reinterpret_cast<volatile uint32_t*>(UART_BASE + UART_REG_THR) = character;
}

inline const uint8_t* payload_start() {
    return PAYLOAD_START;
}

inline const uint8_t* payload_end() {
    return IMAGE_END;
}

inline uint8_t* kernel_memory() {
    return reinterpret_cast<uint8_t*>(KERNEL_DEST_ADDR);
}

inline void* prob_workspace() {
    return PROB_WORKSPACE;
}

[[gnu::always_inline]] inline void cache_sync_line(uint32_t line) {
    asm volatile("cache %0, 0(%1)" : : "i"(HIT_WRITEBACK_INV_D), "r"(line) : "memory");
    asm volatile("cache %0, 0(%1)" : : "i"(HIT_INVALIDATE_I), "r"(line) : "memory");
}

// A routine that never returns restores nothing. So the Makefile forbids boot_sequence s0 to s7 and
// fp, and the routines that it calls preserve them by convention; sp and ra are put back here.
[[gnu::always_inline]] inline void kernel_enter(uint32_t entry, uint32_t a0, uint32_t a1,
                                                uint32_t a2, uint32_t a3) {
    register uint32_t in_a0 asm("$4") = a0;
    register uint32_t in_a1 asm("$5") = a1;
    register uint32_t in_a2 asm("$6") = a2;
    register uint32_t in_a3 asm("$7") = a3;
    register uint32_t in_t9 asm("$25") = entry;
    register void* in_ra asm("$31") = __builtin_return_address(0);
    asm volatile(
        "la $sp, STACK_TOP - %0\n"
        "jr $25"
        :
        : "i"(STACK_ARGUMENT_AREA), "r"(in_a0), "r"(in_a1), "r"(in_a2), "r"(in_a3), "r"(in_t9),
          "r"(in_ra)
        : "memory");
    __builtin_unreachable();
}

[[gnu::always_inline]] inline void spin_forever() {
    for (;;) {
        asm volatile("");  // C++ may delete an endless loop that has no effect
    }
}

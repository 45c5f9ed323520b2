// platform/platform.h on the board.
#pragma once

#include "include/memory_map.h"

inline uint32_t uart_read_lsr() {
    return *reinterpret_cast<volatile uint32_t*>(UART_BASE + UART_REG_LSR);
}

inline void uart_write_thr(uint8_t character) {
    *reinterpret_cast<volatile uint32_t*>(UART_BASE + UART_REG_THR) = character;
}

[[gnu::always_inline]] inline void spin_forever() {
    for (;;) {
        asm volatile("");  // C++ may delete an endless loop that has no effect
    }
}

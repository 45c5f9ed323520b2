// platform/platform.h on the host.
#pragma once

#include "platform/host/simulation.h"

inline uint32_t uart_read_lsr() {
    return simulation.uart.read_lsr();
}

inline void uart_write_thr(uint8_t character) {
    simulation.uart.write_thr(character);
}

inline void spin_forever() {
    throw spinning_forever{};
}

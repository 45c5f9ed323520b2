// platform/platform.h on the host.
#pragma once

#include "platform/host/simulation.h"

inline uint32_t uart_read_lsr() {
    return simulation.uart.read_lsr();
}

inline void uart_write_thr(uint8_t character) {
    simulation.uart.write_thr(character);
}

inline const uint8_t* payload_start() {
    return simulation.payload.data();
}

inline const uint8_t* payload_end() {
    return simulation.payload.data() + simulation.payload.size();
}

inline uint8_t* kernel_memory() {
    static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ % 16 == 0);
    return simulation.kernel.data();
}

inline void* prob_workspace() {
    return simulation.prob_workspace.data();
}

inline void cache_sync_line(uint32_t line) {
    simulation.synced_lines.push_back(line);
}

inline void kernel_enter(uint32_t entry, uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3) {
    throw kernel_entered{entry, {a0, a1, a2, a3}};
}

inline void spin_forever() {
    throw spinning_forever{};
}

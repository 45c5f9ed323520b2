// The machine that the loader's logic runs on in a host test.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/host/simulated_uart.h"

struct simulated_machine {
    simulated_uart uart;

    // A test gives each region its exact size, so that AddressSanitizer sees one byte too many.
    std::vector<uint8_t> payload;
    std::vector<uint8_t> kernel;
    std::vector<uint32_t> prob_workspace;

    std::vector<uint32_t> synced_lines;
};

inline simulated_machine simulation;

// Thrown where the board would spin for ever.
struct spinning_forever {};

// Thrown where the board would jump into the kernel.
struct kernel_entered {
    uint32_t entry;
    std::array<uint32_t, 4> arguments;
};

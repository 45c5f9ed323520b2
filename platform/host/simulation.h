// The machine that the loader's logic runs on in a host test.
#pragma once

#include "platform/host/simulated_uart.h"

struct simulated_machine {
    simulated_uart uart;
};

inline simulated_machine simulation;

// Thrown where the board would spin for ever.
struct spinning_forever {};

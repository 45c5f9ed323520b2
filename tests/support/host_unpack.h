// Runs the decoder on the simulated machine.
#pragma once

#include "include/unpack_status.h"
#include "tests/support/streams.h"

// What the kernel's memory holds before the decoder writes it.
constexpr uint8_t UNWRITTEN = 0xA5;

// Resets the machine, with exactly the memory that this payload's header entitles the decoder to.
void load_payload(const bytes& payload, uint8_t fill = UNWRITTEN);

// Loads the payload and reads its header.
unpack_status host_read_header(const bytes& payload, uint8_t fill = UNWRITTEN);

// Also unpacks it, into simulation.kernel. Throws if that changes the payload, or a word of
// boot_bss other than prob_table.
unpack_status host_unpack(const bytes& payload, uint8_t fill = UNWRITTEN);

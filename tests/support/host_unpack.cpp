/*
 * Puts a payload into the simulated machine and runs the decoder on it in two steps. Each function
 * builds on the one before: the load sizes the buffers, the header read starts from a fresh load,
 * and the unpack goes on only if the header was accepted. The state is global, so a new load
 * replaces the results of the last run.
 */
#include "tests/support/host_unpack.h"

#include <stdexcept>

#include "include/boot_bss.h"
#include "lzma/unpack.h"
#include "platform/host/simulation.h"

namespace {

auto words_left_alone() {
    return std::array<uintptr_t, 7>{
        boot_bss.payload_left,  reinterpret_cast<uintptr_t>(boot_bss.payload_cursor),
        boot_bss.lzma_props.lc, boot_bss.lzma_props.lp,
        boot_bss.lzma_props.pb, boot_bss.unpacked_size,
        boot_bss.kernel_dest};
}

}  // namespace

void load_payload(const bytes& payload, uint8_t fill) {
    simulation = {};
    simulation.payload = payload;
    // A property byte is (pb * 5 + lp) * 9 + lc, so 224 is the highest that keeps pb within 4.
    // With a short header or a higher byte, both buffers stay empty.
    if (payload.size() >= HEADER_SIZE && payload[0] < 225) {
        const uint32_t size = payload[5] | payload[6] << 8 | payload[7] << 16 | payload[8] << 24;
        simulation.kernel.assign(size <= 0x17A0000 ? size : 0, fill);
        simulation.prob_workspace.assign(stream_properties::from_byte(payload[0]).table_words(),
                                         fill);
    }
    boot_bss.lzma_props.lc = 0;
    boot_bss.lzma_props.lp = 0;
    boot_bss.lzma_props.pb = 0;
    boot_bss.prob_table = nullptr;
    boot_bss.unpacked_size = 0;
}

unpack_status host_read_header(const bytes& payload, uint8_t fill) {
    load_payload(payload, fill);
    // Points into the simulation's own copy, so that a write through it shows up against the
    // caller's payload.
    boot_bss.payload_cursor = simulation.payload.data();
    boot_bss.payload_left = static_cast<uint32_t>(payload.size());
    return lzma_read_header();
}

unpack_status host_unpack(const bytes& payload, uint8_t fill) {
    if (const unpack_status status = host_read_header(payload, fill); status != UNPACK_OK) {
        return status;
    }
    const auto before = words_left_alone();
    const unpack_status status = lzma_unpack();
    if (words_left_alone() != before || simulation.payload != payload) {
        throw std::runtime_error("lzma_unpack changed what it may only read");
    }
    return status;
}

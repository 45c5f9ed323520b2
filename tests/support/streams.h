// Payloads for the tests. Nothing here shares code with the decoder.
#pragma once

#include <stddef.h>

#include <cstdint>
#include <vector>

using bytes = std::vector<uint8_t>;

constexpr size_t HEADER_SIZE = 13;

struct stream_properties {
    uint32_t lc = 1;
    uint32_t lp = 2;
    uint32_t pb = 2;

    static stream_properties from_byte(uint32_t byte) {
        return {byte % 9, byte % 45 / 9, byte / 45};
    }
    [[nodiscard]] uint8_t byte() const { return static_cast<uint8_t>((pb * 5 + lp) * 9 + lc); }
    [[nodiscard]] size_t table_words() const { return 1846 + (768 << (lc + lp)); }
};

bytes stream_header(stream_properties properties, uint64_t size);

// The same payload with another size in its header.
bytes declaring(uint64_t size, bytes payload);

// A payload from liblzma, which takes lc + lp up to 4.
bytes liblzma_pack(const bytes& data, stream_properties properties = {}, bool end_marker = false);

struct liblzma_result {
    bool accepted;
    bytes output;  // as far as it came
};
liblzma_result liblzma_unpack(const bytes& payload, size_t size);

bytes noise(size_t size, uint32_t seed = 1);

// Data that compresses as machine code does: literals between short copies from near and far.
bytes patchwork(size_t size);

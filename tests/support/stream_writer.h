#pragma once

#include <array>

#include "tests/support/streams.h"

// Writes a stream symbol by symbol, for what liblzma will not write: any properties, and symbols
// that make no sense. A distance of 1 is the byte just written; a count is 2 to 273 bytes.
class stream_writer {
public:
    explicit stream_writer(stream_properties properties = {});

    stream_writer& literal(uint8_t byte);
    stream_writer& literals(const bytes& data);
    stream_writer& match(uint32_t distance, uint32_t count);
    stream_writer& short_rep();
    stream_writer& long_repeat(uint32_t which, uint32_t count);
    stream_writer& end_marker() { return match(0, 2); }

    // The payload so far, with this size in its header.
    [[nodiscard]] bytes payload(uint64_t size) const;
    [[nodiscard]] bytes payload() const { return payload(output_.size()); }

    // What the symbols stand for. A copy from before the start adds nothing.
    [[nodiscard]] const bytes& output() const { return output_; }

    // The table as a decoder must leave it.
    [[nodiscard]] const std::vector<uint32_t>& probabilities() const { return probabilities_; }

private:
    void put_bit(uint32_t entry, bool bit);
    void put_tree(uint32_t tree, uint32_t bits, uint32_t value, bool reverse = false);
    void put_length(uint32_t coder, uint32_t count);
    void put_distance(uint32_t distance, uint32_t count);
    void narrow(uint32_t offset, uint32_t width);
    void copy(uint32_t count, uint32_t state_after_literal, uint32_t state_otherwise);
    [[nodiscard]] uint32_t position(uint32_t bits) const;
    [[nodiscard]] uint32_t by_state_and_position(uint32_t array) const;

    stream_properties properties_;
    std::vector<uint32_t> probabilities_;
    uint32_t state_ = 0;
    std::array<uint32_t, 4> distances_{1, 1, 1, 1};
    bytes output_;

    // The interval's lower end as one long big-endian number, which is the stream itself.
    bytes low_ = bytes(5);
    uint32_t range_ = UINT32_MAX;
};

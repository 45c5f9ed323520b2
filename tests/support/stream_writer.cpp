/*
 * Encodes LZMA symbols with a range coder while keeping the same model as a decoder. Each symbol
 * sends its bits through put_bit or narrow, in contexts taken from the state, the recent distances
 * and the output so far, and only then updates those. The order of calls is therefore the order of
 * the stream. No flush is needed: the bytes hold the interval's exact lower end, so a payload can
 * be taken after any symbol.
 */
#include "tests/support/stream_writer.h"

#include <algorithm>
#include <bit>

namespace {

// The first entry of each array of the probability table.
enum : uint32_t {
    IS_MATCH = 0,
    IS_REP = 192,
    IS_REP_G0 = 204,  // G1 and G2 follow, 12 entries apart
    IS_REP0_LONG = 240,
    POS_SLOT = 432,
    SPEC_POS = 688,
    ALIGN = 802,
    LEN_CODER = 818,
    REP_LEN_CODER = 1332,
    LITERAL = 1846,
};

}  // namespace

// 0x400 is half of 0x800, so at first both values of a bit are equally likely.
stream_writer::stream_writer(stream_properties properties)
    : properties_(properties), probabilities_(properties.table_words(), 0x400) {}

stream_writer& stream_writer::literal(uint8_t byte) {
    put_bit(by_state_and_position(IS_MATCH), false);
    const uint32_t previous = output_.empty() ? 0 : output_.back();
    // With lc 1 and lp 2, at position 5 after a byte 0xC8, this is (1 << 1) + 1 = 3.
    const uint32_t context =
        (position(properties_.lp) << properties_.lc) + (previous >> (8 - properties_.lc));

    // From state 7 up, the last symbol was a copy, and the byte at the latest distance helps to
    // predict this one. Distance 0 wraps round and fails the test. The first bit that differs ends
    // the prediction.
    bool matched = state_ >= 7 && distances_[0] - 1 < output_.size();
    const uint32_t match_byte = matched ? output_[output_.size() - distances_[0]] : 0;
    for (uint32_t i = 8; i-- > 0;) {
        const bool bit = byte >> i & 1;
        const bool predicted = match_byte >> i & 1;
        const uint32_t tree = !matched ? 0 : predicted ? 0x200 : 0x100;
        put_bit(LITERAL + 768 * context + tree + ((0x100 | byte) >> (i + 1)), bit);
        matched = matched && bit == predicted;
    }
    output_.push_back(byte);
    state_ = std::array{0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 4, 5}[state_];
    return *this;
}

stream_writer& stream_writer::literals(const bytes& data) {
    for (const uint8_t byte : data) {
        literal(byte);
    }
    return *this;
}

stream_writer& stream_writer::match(uint32_t distance, uint32_t count) {
    put_bit(by_state_and_position(IS_MATCH), true);
    put_bit(IS_REP + state_, false);
    put_length(LEN_CODER, count);
    put_distance(distance, count);
    // The right side is built in full before the assignment, so it still reads the old distances.
    distances_ = {distance, distances_[0], distances_[1], distances_[2]};
    copy(count, 7, 10);
    return *this;
}

stream_writer& stream_writer::short_rep() {
    return long_repeat(0, 1);
}

stream_writer& stream_writer::long_repeat(uint32_t which, uint32_t count) {
    put_bit(by_state_and_position(IS_MATCH), true);
    put_bit(IS_REP + state_, true);
    // The choice is in unary and stops at the third bit: 0, 10, 110 and 111 for which = 0 to 3.
    for (uint32_t i = 0; i <= std::min(which, 2U); ++i) {
        put_bit(IS_REP_G0 + 12 * i + state_, which > i);
    }
    if (which == 0) {
        put_bit(by_state_and_position(IS_REP0_LONG), count > 1);
    }
    if (count > 1) {
        put_length(REP_LEN_CODER, count);
    }
    // Moves the chosen distance to the front and keeps the others in order: for which = 2, {a, b,
    // c, d} becomes {c, a, b, d}.
    std::rotate(distances_.begin(), distances_.begin() + which, distances_.begin() + which + 1);
    copy(count, count > 1 ? 8 : 9, 11);
    return *this;
}

bytes stream_writer::payload(uint64_t size) const {
    bytes payload = stream_header(properties_, size);
    payload.insert(payload.end(), low_.begin(), low_.end());
    return payload;
}

// An entry is the chance of a 0 bit in units of 1/0x800, and moves a 32nd of the way towards the
// bit just coded: 1024 becomes 1056 after a 0 and 992 after a 1.
void stream_writer::put_bit(uint32_t entry, bool bit) {
    uint32_t& word = probabilities_.at(entry);
    const uint32_t bound = (range_ >> 11) * word;
    if (bit) {
        narrow(bound, range_ - bound);
        word -= word >> 5;
    } else {
        narrow(0, bound);
        word += (0x800 - word) >> 5;
    }
}

// The entry is a 1 followed by the bits already sent: 6 in three bits uses entries 1, 3 and 6.
// Bits of the value above the given number are ignored.
void stream_writer::put_tree(uint32_t tree, uint32_t bits, uint32_t value, bool reverse) {
    for (uint32_t i = 0, m = 1; i < bits; ++i) {
        const bool bit = value >> (reverse ? i : bits - 1 - i) & 1;
        put_bit(tree + m, bit);
        m = 2 * m + bit;
    }
}

// A length of 20 gives len 18: two 1 bits, then 2 in the tree of eight bits.
void stream_writer::put_length(uint32_t coder, uint32_t count) {
    const uint32_t len = count - 2;
    put_bit(coder, len >= 8);
    if (len >= 8) {
        put_bit(coder + 1, len >= 16);
    }
    if (len >= 16) {
        put_tree(coder + 258, 8, len - 16);
    } else {
        put_tree(coder + (len >= 8 ? 130 : 2) + 8 * position(properties_.pb), 3, len % 8);
    }
}

// Distance 100 gives dist 99, low_bits 5 and slot 13, then the low five bits, lowest first. The
// end marker's distance 0 wraps to the largest dist, in slot 63.
void stream_writer::put_distance(uint32_t distance, uint32_t count) {
    const uint32_t dist = distance - 1;
    const uint32_t low_bits = dist < 4 ? 0 : std::bit_width(dist) - 2;
    const uint32_t slot = 2 * low_bits + (dist >> low_bits);
    put_tree(POS_SLOT + 64 * std::min(count - 2, 3U), 6, slot);
    if (slot < 14) {
        put_tree(SPEC_POS + (dist >> low_bits << low_bits) - slot - 1, low_bits, dist, true);
        return;
    }
    for (uint32_t i = low_bits - 1; i >= 4; --i) {
        narrow((dist >> i & 1) * (range_ / 2), range_ / 2);
    }
    put_tree(ALIGN, 4, dist, true);
}

// The offset is added at the end of the number and its carry runs towards the front, through bytes
// already written. It cannot run off the front, as the interval only ever shrinks within the first
// one.
void stream_writer::narrow(uint32_t offset, uint32_t width) {
    uint64_t carry = offset;
    for (auto digit = low_.rbegin(); carry != 0; ++digit, carry >>= 8) {
        carry += *digit;
        *digit = static_cast<uint8_t>(carry);
    }
    range_ = width;
    if (range_ < 1 << 24) {
        range_ <<= 8;
        low_.push_back(0);
    }
}

void stream_writer::copy(uint32_t count, uint32_t state_after_literal, uint32_t state_otherwise) {
    state_ = state_ < 7 ? state_after_literal : state_otherwise;
    // Goes byte by byte because a copy may overlap its own output: distance 1 repeats the last
    // byte. Distance 0 wraps round and copies nothing.
    for (; count > 0 && distances_[0] - 1 < output_.size(); --count) {
        output_.push_back(output_[output_.size() - distances_[0]]);
    }
}

uint32_t stream_writer::position(uint32_t bits) const {
    return static_cast<uint32_t>(output_.size() % (1 << bits));
}

uint32_t stream_writer::by_state_and_position(uint32_t array) const {
    return array + 16 * state_ + position(properties_.pb);
}

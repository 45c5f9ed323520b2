// The range decoder: turns the stream's bytes into bits, and bits into small numbers.
//
// Every primitive returns false when it needs an input byte and none is left, and has then changed
// no probability for that bit. All are expanded in place in lzma_unpack, where each such test
// becomes one branch to the exit.
#pragma once

#include <stdint.h>

#include "lzma/prob_table.h"

struct range_decoder {
    uint32_t range;  // the width of the current interval
    uint32_t code;   // where the stream lies in it
    const uint8_t* in_pos;
    const uint8_t* in_end;
};

// ---- Input ----

inline bool rc_needs_byte(const range_decoder& rc) {
    return rc.range >> 24 == 0;
}

[[nodiscard]] inline bool rc_take_byte(range_decoder& rc) {
    if (rc.in_pos == rc.in_end) [[unlikely]] {
        return false;
    }
    rc.code = rc.code << 8 | *rc.in_pos++;
    return true;
}

// The first of the five bytes falls out of the top of `code`, so its value does not matter.
[[nodiscard]] inline bool rc_init(range_decoder& rc, const uint8_t* start, uint32_t length) {
    rc = {.range = UINT32_MAX, .code = 0, .in_pos = start, .in_end = start + length};
    for (uint32_t i = 0; i < 5; ++i) {
        if (!rc_take_byte(rc)) {
            return false;
        }
    }
    return true;
}

// Opens every bit. No bit narrows the range by more than one byte makes up for.
[[nodiscard]] inline bool rc_normalize(range_decoder& rc) {
    if (rc_needs_byte(rc)) {
        rc.range <<= 8;
        return rc_take_byte(rc);
    }
    return true;
}

// If the last bit leaves the decoder in need of a byte, it must be there, though it is not taken.
[[nodiscard]] inline bool rc_finish(const range_decoder& rc) {
    return !rc_needs_byte(rc) || rc.in_pos != rc.in_end;
}

// ---- Bits ----

// Decodes one bit with `word`, and adds `weight` to `value` if it is 1.
//
// The word splits the range: the lower side means 0, the upper side 1. The word then moves a 32nd
// of the way to where a run of that bit would take it. For a 0, the rounding down of a negative
// `excess` makes this exactly p + (2048 - p) / 32.
[[nodiscard]] inline bool rc_add_bit(range_decoder& rc, probability& word, uint32_t& value,
                                     uint32_t weight) {
    if (!rc_normalize(rc)) {
        return false;
    }
    const probability p = word;
    const uint32_t whole = rc.range;
    rc.range = (whole >> PROB_BITS) * p;
    probability excess = p - (PROB_ONE - 31);
    if (rc.code >= rc.range) {
        rc.code -= rc.range;
        rc.range = whole - rc.range;
        excess = p;
        value += weight;
    }
    word = p - (static_cast<int32_t>(excess) >> 5);
    return true;
}

// The same, for a bit that is a decision and no digit of a number.
[[nodiscard]] inline bool rc_decode_bit(range_decoder& rc, probability& word, uint32_t& bit) {
    bit = 0;
    return rc_add_bit(rc, word, bit, 1);
}

// Decodes `count` bits without a model, the most significant first.
[[nodiscard]] inline bool rc_decode_direct_bits(range_decoder& rc, uint32_t count,
                                                uint32_t& value) {
    // A marker above the bits counts them: it reaches the top with the last.
    constexpr uint32_t TOP = 0x80000000;
    value = TOP >> count;
    do {
        value <<= 1;
        if (!rc_normalize(rc)) {
            return false;
        }
        rc.range >>= 1;
        if (rc.code >= rc.range) {
            rc.code -= rc.range;
            value += 1;
        }
    } while (value < TOP);
    value -= TOP;
    return true;
}

// ---- Trees ----

// A place in a bit tree: the index m, which is a 1 followed by the bits so far. It is kept as a
// byte offset, which saves a shift for every bit.
struct tree_node {
    static constexpr uint32_t STEP = sizeof(probability);
    uint32_t offset = STEP;

    // Returns the word that decides between this node's children, and moves to the child for 0.
    // The child for 1 lies one STEP further.
    probability& descend(probability* tree) {
        char* word = reinterpret_cast<char*>(tree) + offset;
        offset *= 2;
        return *reinterpret_cast<probability*>(word);
    }

    [[nodiscard]] bool is_leaf(uint32_t bits) const { return offset >= STEP << bits; }
    [[nodiscard]] uint32_t value(uint32_t bits) const { return offset / STEP % (1 << bits); }
};

// Decodes the next bit of a tree.
[[nodiscard]] inline bool rc_tree_step(range_decoder& rc, probability* tree, tree_node& node) {
    return rc_add_bit(rc, node.descend(tree), node.offset, tree_node::STEP);
}

// The same, for a caller that acts on the bit.
[[nodiscard]] inline bool rc_tree_step(range_decoder& rc, probability* tree, tree_node& node,
                                       uint32_t& bit) {
    if (!rc_decode_bit(rc, node.descend(tree), bit)) {
        return false;
    }
    if (bit != 0) {
        node.offset += tree_node::STEP;
    }
    return true;
}

// Decodes a number of `bits` bits, the most significant first. The loop takes `per_pass` bits at a
// time: each costs about 90 bytes of code, and saves instructions where a tree is walked often.
template <uint32_t bits, uint32_t per_pass = 1>
[[nodiscard]] inline bool rc_bittree_decode(range_decoder& rc, bit_tree<bits>& tree,
                                            uint32_t& value) {
    static_assert(bits % per_pass == 0);
    tree_node node;
    do {
#pragma GCC unroll 8
        for (uint32_t i = 0; i < per_pass; ++i) {
            if (!rc_tree_step(rc, tree, node)) {
                return false;
            }
        }
    } while (per_pass < bits && !node.is_leaf(bits));
    value = node.value(bits);
    return true;
}

// Decodes a number of `bits` bits, the least significant first.
[[nodiscard]] inline bool rc_bittree_reverse_decode(range_decoder& rc, probability* tree,
                                                    uint32_t bits, uint32_t& value) {
    tree_node node;
    value = 0;
    uint32_t weight = 1;
    do {
        uint32_t bit;
        if (!rc_tree_step(rc, tree, node, bit)) {
            return false;
        }
        if (bit != 0) {
            value += weight;
        }
        weight <<= 1;
    } while (weight != 1U << bits);
    return true;
}

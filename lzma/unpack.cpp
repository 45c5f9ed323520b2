// The decoding loop. A stream is a row of symbols, each opened by a few bits that tell its kind:
//
//     IsMatch  IsRep  IsRepG0  IsRep0Long
//     0                                    literal       one new byte
//     1        0                           simple match  a copy from a new distance
//     1        1      0        0           short rep     one byte from rep0
//     1        1      0        1           long repeat   a copy from rep0
//     1        1      1                    long repeat   a copy from rep1, rep2 or rep3
//
// The output is also the dictionary: a copy reads what was written before.

#include "lzma/unpack.h"

#include "include/boot_bss.h"
#include "include/memory_map.h"
#include "lzma/prob_table.h"
#include "lzma/range_decoder.h"
#include "platform/platform.h"

namespace {

constexpr uint32_t MATCH_LENGTH_MIN = 2;

// The functions return false for a data error, and nothing is decoded or written after it.
struct lzma_decoder {
    range_decoder rc;
    probability_table& probs;
    const uint32_t posStateMask;
    const uint32_t literalPosMask;
    const uint32_t literalShift;
    uint8_t* out;
    uint8_t* const out_end;

    uint32_t state = 0;  // the kinds of the last few symbols: below 7 if the last was a literal
    uint32_t rep0 = 1;   // the last four distances, the latest first; 1 is the byte just written
    uint32_t rep1 = 1;
    uint32_t rep2 = 1;
    uint32_t rep3 = 1;
    uint32_t previousByte = 0;

    [[nodiscard]] bool decode_symbol() {
        const uint32_t posState = position_bits(posStateMask);
        uint32_t is_match;
        if (!rc_decode_bit(rc, probs.IsMatch[state][posState], is_match)) {
            return false;
        }
        return is_match ? decode_match(posState) : decode_literal();
    }

    // ---- Literals ----

    [[nodiscard]] bool decode_literal() {
        const uint32_t context =
            (position_bits(literalPosMask) << 8 | previousByte) >> literalShift;
        literal_coder* const coders = probs.Literal;  // as a pointer, it is added once, not per bit
        literal_coder& coder = coders[context];
        if (after_literal()) {
            state = state < 4 ? 0 : state - 3;
            if (!rc_bittree_decode<8, 2>(rc, coder.plain, previousByte)) {
                return false;
            }
        } else {
            state -= state < 10 ? 3 : 6;
            if (!decode_matched_literal(coder, previousByte)) {
                return false;
            }
        }
        *out++ = static_cast<uint8_t>(previousByte);
        return true;
    }

    // After a copy, the byte that would have continued it predicts the literal's bits, until the
    // first that differs. That copy has shown rep0 to be within the output.
    [[nodiscard]] bool decode_matched_literal(literal_coder& coder, uint32_t& byte) {
        uint32_t matchByte = uint32_t{*(out - rep0)} << 24;  // the next bit on top
        tree_node node;
        uint32_t bit;
        do {
            if (matchByte >> 31 != 0) {
                if (!rc_tree_step(rc, coder.matched[1], node, bit)) {
                    return false;
                }
                if (bit != 1) {
                    break;
                }
            } else {
                if (!rc_tree_step(rc, coder.matched[0], node, bit)) {
                    return false;
                }
                if (bit != 0) {
                    break;
                }
            }
            matchByte <<= 1;
        } while (!node.is_leaf(8));

        while (!node.is_leaf(8)) {
            if (!rc_tree_step(rc, coder.plain, node)) {
                return false;
            }
        }
        byte = node.value(8);
        return true;
    }

    // ---- Matches and repeats ----

    // Simple matches and long repeats take one path, so the length decoder is expanded only once.
    [[nodiscard]] bool decode_match(uint32_t posState) {
        uint32_t is_rep;
        if (!rc_decode_bit(rc, probs.IsRep[state], is_rep)) {
            return false;
        }
        if (is_rep) [[unlikely]] {
            uint32_t is_long;
            if (!choose_repeat(posState, is_long)) {
                return false;
            }
            if (!is_long) {
                return copy_short_rep();
            }
            state = after_literal() ? 8 : 11;
        } else {
            rep3 = rep2;
            rep2 = rep1;
            rep1 = rep0;
            state = after_literal() ? 7 : 10;
        }

        uint32_t len;
        if (!decode_length(is_rep ? probs.RepLenCoder : probs.LenCoder, posState, len)) {
            return false;
        }
        if (!is_rep) {
            uint32_t dist;
            if (!decode_distance(len, dist)) {
                return false;
            }
            rep0 = dist + 1;
        }
        return copy_match(len + MATCH_LENGTH_MIN);
    }

    // Makes the chosen one of the last four distances rep0.
    [[nodiscard]] bool choose_repeat(uint32_t posState, uint32_t& is_long) {
        uint32_t older;
        if (!rc_decode_bit(rc, probs.IsRepG0[state], older)) {
            return false;
        }
        if (!older) {
            return rc_decode_bit(rc, probs.IsRep0Long[state][posState], is_long);
        }
        is_long = 1;
        if (!rc_decode_bit(rc, probs.IsRepG1[state], older)) {
            return false;
        }
        uint32_t chosen = rep1;
        if (older) {
            if (!rc_decode_bit(rc, probs.IsRepG2[state], older)) {
                return false;
            }
            chosen = rep2;
            if (older) {
                chosen = rep3;
                rep3 = rep2;
            }
            rep2 = rep1;
        }
        rep1 = rep0;
        rep0 = chosen;
        return true;
    }

    // 0 to 271.
    [[nodiscard]] bool decode_length(length_coder& coder, uint32_t posState, uint32_t& len) {
        uint32_t from_8;
        uint32_t from_16 = 0;
        if (!rc_decode_bit(rc, coder.LenChoice, from_8)) {
            return false;
        }
        if (from_8 && !rc_decode_bit(rc, coder.LenChoice2, from_16)) {
            return false;
        }
        if (from_16) {
            if (!rc_bittree_decode<8>(rc, coder.LenHigh, len)) {
                return false;
            }
            len += 16;
        } else {
            if (!rc_bittree_decode<3, 3>(rc, (from_8 ? coder.LenMid : coder.LenLow)[posState],
                                         len)) {
                return false;
            }
            len += 8 * from_8;
        }
        return true;
    }

    // The distance less 1. Its slot gives the two top bits and the count of the bits below them.
    [[nodiscard]] bool decode_distance(uint32_t len, uint32_t& dist) {
        const uint32_t lenState = len < LEN_STATES ? len : LEN_STATES - 1;
        uint32_t posSlot;
        if (!rc_bittree_decode<6, 2>(rc, probs.PosSlot[lenState], posSlot)) {
            return false;
        }
        if (posSlot < 4) {
            dist = posSlot;
            return true;
        }
        const uint32_t numDirectBits = (posSlot >> 1) - 1;
        dist = (2 | (posSlot & 1)) << numDirectBits;

        // A near distance has a tree for all those bits, a far one only for the lowest four.
        probability* tree = probs.SpecPos;
        uint32_t tree_bits = numDirectBits;
        if (posSlot < 14) {
            tree = tree + (dist - posSlot) - 1;
        } else {
            tree = probs.Align;
            tree_bits = 4;
            uint32_t middle;
            if (!rc_decode_direct_bits(rc, numDirectBits - tree_bits, middle)) {
                return false;
            }
            dist += middle << tree_bits;
        }
        uint32_t low;
        if (!rc_bittree_reverse_decode(rc, tree, tree_bits, low)) {
            return false;
        }
        dist += low;
        return true;
    }

    // ---- Output ----

    [[nodiscard]] bool copy_short_rep() {
        if (nowPos() == 0) [[unlikely]] {
            return false;
        }
        state = after_literal() ? 9 : 11;
        copy_byte(out - rep0);
        return true;
    }

    // Byte by byte and in order, for a copy may read what it has just written. It is cut at the
    // declared size.
    [[nodiscard]] bool copy_match(uint32_t count) {
        // A distance from before the first byte is an error. So is the end marker, whose distance
        // wraps to 0: the loop stops at the declared size, so a marker that is seen is too early.
        if (rep0 - 1 >= nowPos()) [[unlikely]] {
            return false;
        }
        const auto room = static_cast<uint32_t>(out_end - out);
        count = count < room ? count : room;
        const uint8_t* const end = out + count;
        const uint8_t* from = out - rep0;
        // Two bytes a pass halve the loop's overhead.
        if (count % 2 != 0) {
            copy_byte(from++);
        }
        for (; out != end; out += 2, from += 2) {
            out[0] = from[0];
            previousByte = out[1] = from[1];
        }
        return true;
    }

    void copy_byte(const uint8_t* from) {
        previousByte = *from;
        *out++ = static_cast<uint8_t>(previousByte);
    }

    [[nodiscard]] bool after_literal() const { return state < 7; }

    [[nodiscard]] uint32_t nowPos() const { return static_cast<uint32_t>(out - kernel_memory()); }

    // nowPos() & mask without the subtraction: the output starts on a multiple of 16.
    [[nodiscard]] uint32_t position_bits(uint32_t mask) const {
        static_assert(KERNEL_DEST_ADDR % 16 == 0);
        return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(out)) & mask;
    }
};

probability_table& prob_table_init(uint32_t lc, uint32_t lp) {
    boot_bss.prob_table = prob_workspace();
    auto* word = static_cast<probability*>(prob_workspace());
    const probability* const end = word + prob_table_size(lc, lp) / sizeof(probability);
    do {
        *word++ = PROB_ONE / 2;
    } while (word != end);
    // Read back, the address stays in one register; as a constant it would be rebuilt at each use.
    return *static_cast<probability_table*>(boot_bss.prob_table);
}

}  // namespace

// Flattened: everything above is expanded here, and the decoder's members become registers.
[[gnu::flatten]] unpack_status lzma_unpack() {
    // Without a byte there is no kernel to enter, and a larger one would overwrite this code.
    const uint32_t size = boot_bss.unpacked_size;
    if (size == 0 || size > KERNEL_SIZE_MAX) {
        return UNPACK_DATA_ERROR;
    }

    const uint32_t lc = boot_bss.lzma_props.lc;
    const uint32_t lp = boot_bss.lzma_props.lp;
    const uint32_t pb = boot_bss.lzma_props.pb;
    lzma_decoder decoder{
        .rc = {},
        .probs = prob_table_init(lc, lp),
        .posStateMask = (1U << pb) - 1,
        .literalPosMask = (1U << lp) - 1,
        .literalShift = 8 - lc,
        .out = kernel_memory(),
        .out_end = kernel_memory() + size,
    };
    if (!rc_init(decoder.rc, boot_bss.payload_cursor, boot_bss.payload_left)) {
        return UNPACK_DATA_ERROR;
    }
    do {
        if (!decoder.decode_symbol()) {
            return UNPACK_DATA_ERROR;
        }
    } while (decoder.out != decoder.out_end);
    return rc_finish(decoder.rc) ? UNPACK_OK : UNPACK_DATA_ERROR;
}

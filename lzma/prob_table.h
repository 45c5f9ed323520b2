// The adaptive model: one word for each yes-or-no decision that a stream can make.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The probability that the next bit decoded with this word is 0, in units of 1/2048.
using probability = uint32_t;
constexpr uint32_t PROB_BITS = 11;
constexpr uint32_t PROB_ONE = 1 << PROB_BITS;

constexpr uint32_t STATES = 12;
constexpr uint32_t POS_STATES = 16;  // for the largest pb; a smaller one leaves entries unused
constexpr uint32_t LEN_STATES = 4;

// A tree for a number of this many bits. Its root is entry 1, the children of entry m are 2m and
// 2m + 1, and entry 0 is never read.
template <uint32_t bits>
using bit_tree = probability[1 << bits];

struct length_coder {
    probability LenChoice;           // 8 or more?
    probability LenChoice2;          // 16 or more?
    bit_tree<3> LenLow[POS_STATES];  // 0 to 7
    bit_tree<3> LenMid[POS_STATES];  // 8 to 15
    bit_tree<8> LenHigh;             // 16 to 271
};

struct literal_coder {
    bit_tree<8> plain;
    bit_tree<8> matched[2];  // by the bit that the match byte predicts
};

struct probability_table {
    probability IsMatch[STATES][POS_STATES];     // a copy, not a literal?
    probability IsRep[STATES];                   // from a recent distance, not a new one?
    probability IsRepG0[STATES];                 // older than rep0?
    probability IsRepG1[STATES];                 // older than rep1?
    probability IsRepG2[STATES];                 // older than rep2?
    probability IsRep0Long[STATES][POS_STATES];  // more than one byte from rep0?
    bit_tree<6> PosSlot[LEN_STATES];             // a distance's magnitude
    probability SpecPos[114];                    // a near distance's low bits: ten trees, packed
    bit_tree<4> Align;                           // a far distance's low bits
    length_coder LenCoder;
    length_coder RepLenCoder;
    literal_coder Literal[];  // 1 << (lc + lp) of them
};

static_assert(offsetof(length_coder, LenLow) == 4 * 2);
static_assert(offsetof(length_coder, LenMid) == 4 * 130);
static_assert(offsetof(length_coder, LenHigh) == 4 * 258);
static_assert(offsetof(probability_table, IsRep) == 4 * 192);
static_assert(offsetof(probability_table, IsRepG0) == 4 * 204);
static_assert(offsetof(probability_table, IsRepG1) == 4 * 216);
static_assert(offsetof(probability_table, IsRepG2) == 4 * 228);
static_assert(offsetof(probability_table, IsRep0Long) == 4 * 240);
static_assert(offsetof(probability_table, PosSlot) == 4 * 432);
static_assert(offsetof(probability_table, SpecPos) == 4 * 688);
static_assert(offsetof(probability_table, Align) == 4 * 802);
static_assert(offsetof(probability_table, LenCoder) == 4 * 818);
static_assert(offsetof(probability_table, RepLenCoder) == 4 * 1332);
static_assert(offsetof(probability_table, Literal) == 4 * 1846);
static_assert(sizeof(literal_coder) == 4 * 768);

// In bytes.
constexpr size_t prob_table_size(uint32_t lc, uint32_t lp) {
    return sizeof(probability_table) + (sizeof(literal_coder) << (lc + lp));
}

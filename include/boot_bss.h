// All the loader's static state: eight words that startup clears.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct lzma_properties {
    uint32_t lc;  // high bits of the previous byte that choose a literal's context, 0 to 8
    uint32_t lp;  // low bits of the position that do so, 0 to 4
    uint32_t pb;  // low bits of the position that choose among the other probabilities, 0 to 4
};

struct boot_bss_words {
    uint32_t payload_left;          // payload bytes not yet read
    const uint8_t* payload_cursor;  // the next of them
    lzma_properties lzma_props;
    void* prob_table;
    uint32_t unpacked_size;
    uint32_t kernel_dest;
};

// Volatile, so that every store is made and in program order: on a board that has stopped, these
// words tell a debugger how far the boot came.
inline volatile boot_bss_words boot_bss;

// The order of the words. The link asserts that there are eight, and no other static state.
static_assert(offsetof(boot_bss_words, payload_left) < offsetof(boot_bss_words, payload_cursor) &&
              offsetof(boot_bss_words, payload_cursor) < offsetof(boot_bss_words, lzma_props) &&
              offsetof(boot_bss_words, lzma_props) < offsetof(boot_bss_words, prob_table) &&
              offsetof(boot_bss_words, prob_table) < offsetof(boot_bss_words, unpacked_size) &&
              offsetof(boot_bss_words, unpacked_size) < offsetof(boot_bss_words, kernel_dest));
static_assert(offsetof(lzma_properties, lc) == 0 && offsetof(lzma_properties, lp) == 4);

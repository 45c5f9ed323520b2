#include "include/boot_bss.h"
#include "lzma/unpack.h"

namespace {

constexpr uint32_t LZMA_HEADER_SIZE = 13;

// The caller knows that a byte is left.
uint8_t payload_next_byte() {
    const uint8_t* next = boot_bss.payload_cursor;
    boot_bss.payload_left = boot_bss.payload_left - 1;
    boot_bss.payload_cursor = next + 1;
    return *next;
}

uint32_t read_little_endian_word() {
    uint32_t word = 0;
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        word |= uint32_t{payload_next_byte()} << shift;
    }
    return word;
}

}  // namespace

unpack_status lzma_read_header() {
    if (boot_bss.payload_left < LZMA_HEADER_SIZE) {
        return UNPACK_BAD_PROPS;
    }

    const uint32_t properties = payload_next_byte();
    read_little_endian_word();  // the dictionary size: here the whole output is the dictionary
    boot_bss.unpacked_size = read_little_endian_word();
    read_little_endian_word();  // the high half of the size

    // properties = (pb * 5 + lp) * 9 + lc
    if (properties >= 5 * 5 * 9) {
        return UNPACK_BAD_PROPS;
    }
    boot_bss.lzma_props.pb = properties / 9 / 5;
    boot_bss.lzma_props.lp = properties / 9 % 5;
    boot_bss.lzma_props.lc = properties % 9;
    return UNPACK_OK;
}

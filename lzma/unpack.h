// Unpacks the payload, an LZMA-alone stream, in two steps that meet in boot_bss.
#pragma once

#include "include/unpack_status.h"

// Takes the 13-byte header from payload_cursor and payload_left, and sets unpacked_size and
// lzma_props. UNPACK_BAD_PROPS if the payload is too short for a header, or if its properties byte
// is 225 or more.
unpack_status lzma_read_header();

// Decodes the rest of the payload to KERNEL_DEST_ADDR, once lzma_read_header has accepted it.
// UNPACK_OK means that all unpacked_size bytes were written; all else is UNPACK_DATA_ERROR.
//
// Whatever the payload holds, this ends, reads only the payload and the output so far, and writes
// only the declared output, the probability table and prob_table. The format has no checksum:
// damage that still decodes goes unnoticed.
unpack_status lzma_unpack();

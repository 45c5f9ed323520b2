#pragma once

// The result of lzma_read_header and lzma_unpack. Only boot_sequence turns it into a message.
enum [[nodiscard]] unpack_status{
    UNPACK_OK,
    UNPACK_BAD_PROPS,
    UNPACK_DATA_ERROR,
};

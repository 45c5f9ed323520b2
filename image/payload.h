#pragma once

#include "image/files.h"

// Properties byte 0x6D. They suit MIPS code, in which every instruction is four bytes long.
constexpr uint32_t PAYLOAD_LC = 1;
constexpr uint32_t PAYLOAD_LP = 2;
constexpr uint32_t PAYLOAD_PB = 2;

// The kernel as an LZMA-alone stream, with its true size in the header and no end marker.
bytes compress_kernel(const bytes& kernel);

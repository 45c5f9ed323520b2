#pragma once

#include "image/files.h"

// The boot image: an ELF file whose one segment is the raw loader image at IMAGE_LOAD_ADDR.
bytes wrap_in_boot_elf(const bytes& image);

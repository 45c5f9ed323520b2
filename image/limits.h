// What an image must keep to if it is to boot. Each check throws if it fails, and otherwise
// returns how many bytes are to spare.
#pragma once

#include <cstdint>
#include <string>

// The unpacked kernel is not empty and ends at or below the run copy.
uint64_t check_kernel_size(const std::string& name, uint64_t kernel_size);

// The loaded image ends at or below its run copy, and RAM holds that copy and all that follows it,
// up to the end of the probability table.
uint64_t check_image_size(uint64_t image_size, uint32_t ram_mib);

// 1234567 as "1,234,567".
std::string with_commas(uint64_t number);

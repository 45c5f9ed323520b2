#include "image/limits.h"

#include <algorithm>
#include <stdexcept>

#include "image/payload.h"
#include "include/memory_map.h"
#include "lzma/prob_table.h"

uint64_t check_kernel_size(const std::string& name, uint64_t kernel_size) {
    if (kernel_size == 0) {
        throw std::runtime_error(name + " is empty; a kernel must have at least 1 byte");
    }
    if (kernel_size > KERNEL_SIZE_MAX) {
        throw std::runtime_error(name + " is " + with_commas(kernel_size) +
                                 " bytes; a kernel may have at most " +
                                 with_commas(KERNEL_SIZE_MAX));
    }
    return KERNEL_SIZE_MAX - kernel_size;
}

uint64_t check_image_size(uint64_t image_size, uint32_t ram_mib) {
    const uint64_t copied = WORD_ALIGNED(image_size);
    constexpr uint64_t room = IMAGE_RUN_BASE - IMAGE_LOAD_ADDR;
    if (copied > room) {
        throw std::runtime_error("the image would be " + with_commas(image_size) +
                                 " bytes and overlap its run copy; it may have at most " +
                                 with_commas(room) + ", so make the kernel smaller");
    }

    constexpr uint64_t MIB = 1 << 20;
    const uint64_t needed = IMAGE_RUN_BASE - RAM_BASE + copied + BSS_SIZE + STACK_SIZE +
                            prob_table_size(PAYLOAD_LC, PAYLOAD_LP);
    const uint64_t ram = ram_mib * MIB;
    if (needed > ram) {
        throw std::runtime_error("the probability table would end " + with_commas(needed - ram) +
                                 " bytes beyond " + std::to_string(ram_mib) +
                                 " MiB of RAM; this image needs a board with RAM_MIB=" +
                                 std::to_string((needed + MIB - 1) / MIB) + " or more");
    }
    return std::min(room - copied, ram - needed);
}

std::string with_commas(uint64_t number) {
    std::string text = std::to_string(number);
    for (size_t end = text.size(); end > 3; end -= 3) {
        text.insert(end - 3, ",");
    }
    return text;
}

#include "image/payload.h"

#include <lzma.h>

#include <stdexcept>

namespace {

constexpr uint32_t DICTIONARY_SIZE = 8 << 20;

void append_little_endian(bytes& out, uint64_t value, int width) {
    for (; width > 0; --width, value >>= 8) {
        out.push_back(static_cast<uint8_t>(value));
    }
}

}  // namespace

// liblzma's own LZMA-alone encoder leaves the size out, so this writes the header itself and asks
// only for the raw stream.
bytes compress_kernel(const bytes& kernel) {
    bytes payload{(PAYLOAD_PB * 5 + PAYLOAD_LP) * 9 + PAYLOAD_LC};
    append_little_endian(payload, DICTIONARY_SIZE, 4);
    append_little_endian(payload, kernel.size(), 8);

    lzma_options_lzma options{};
    lzma_lzma_preset(&options, LZMA_PRESET_DEFAULT);
    options.dict_size = DICTIONARY_SIZE;
    options.lc = PAYLOAD_LC;
    options.lp = PAYLOAD_LP;
    options.pb = PAYLOAD_PB;
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};

    size_t length = payload.size();
    payload.resize(2 * kernel.size() + 1024);  // data that does not compress grows by far less
    const lzma_ret result = lzma_raw_buffer_encode(filters, nullptr, kernel.data(), kernel.size(),
                                                   payload.data(), &length, payload.size());
    if (result != LZMA_OK) {
        throw std::runtime_error("liblzma could not compress the kernel (its error " +
                                 std::to_string(result) + ")");
    }
    payload.resize(length);
    return payload;
}

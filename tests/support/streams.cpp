/*
 * Makes payloads with liblzma, decodes them with it as a reference, and generates input data that
 * is the same on each run. The encoder is used raw, so the 13 header bytes are written here, while
 * the decoder reads them itself.
 */
#include "tests/support/streams.h"

#include <lzma.h>

#include <algorithm>
#include <random>
#include <stdexcept>

// The dictionary size is fixed at 0x00800000, low byte first. The zeros after it are overwritten
// with the size.
bytes stream_header(stream_properties properties, uint64_t size) {
    return declaring(size, {properties.byte(), 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0});
}

bytes declaring(uint64_t size, bytes payload) {
    // Low byte first: 0x1234 is stored as 34 12 and six zeros. A payload shorter than the header
    // makes at() throw.
    for (size_t i = 5; i < HEADER_SIZE; ++i, size >>= 8) {
        payload.at(i) = static_cast<uint8_t>(size);
    }
    return payload;
}

bytes liblzma_pack(const bytes& data, stream_properties properties, bool end_marker) {
    lzma_options_lzma options{};
    lzma_lzma_preset(&options, 6);
    // The dictionary spans all the data, so a match may reach back to its start.
    options.dict_size = std::max<uint32_t>(LZMA_DICT_SIZE_MIN, static_cast<uint32_t>(data.size()));
    options.lc = properties.lc;
    options.lp = properties.lp;
    options.pb = properties.pb;
    options.ext_flags = end_marker ? LZMA_LZMA1EXT_ALLOW_EOPM : 0;
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};

    bytes payload = stream_header(properties, data.size());
    size_t length = payload.size();
    // The encoder writes from length onwards, behind the header, and cannot grow the buffer. The
    // spare room is for data that does not shrink, and for empty data.
    payload.resize(2 * data.size() + 100);
    if (lzma_raw_buffer_encode(filters, nullptr, data.data(), data.size(), payload.data(), &length,
                               payload.size()) != LZMA_OK) {
        throw std::runtime_error("liblzma could not compress");
    }
    payload.resize(length);
    return payload;
}

liblzma_result liblzma_unpack(const bytes& payload, size_t size) {
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_alone_decoder(&stream, UINT64_MAX) != LZMA_OK) {
        throw std::runtime_error("liblzma could not start");
    }
    bytes output(size + 1);  // with room to spare, it goes on to judge the stream's end
    stream.next_in = payload.data();
    stream.avail_in = payload.size();
    stream.next_out = output.data();
    stream.avail_out = output.size();
    const bool accepted = lzma_code(&stream, LZMA_FINISH) == LZMA_STREAM_END;
    // Done for a rejected stream too, so that its partial output can be compared.
    output.resize(stream.total_out);
    lzma_end(&stream);
    return {accepted, output};
}

bytes noise(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    bytes data(size);
    std::generate(data.begin(), data.end(), [&] { return static_cast<uint8_t>(random()); });
    return data;
}

bytes patchwork(size_t size) {
    std::mt19937 random(1);
    // The first distances reach back up to 16 bytes, so that many must exist.
    bytes data = noise(16);
    size_t recent[] = {1, 4, 8, 16};
    while (data.size() < size) {
        // A reference, so that a new distance replaces a recent one and later rounds can use it
        // again.
        size_t& distance = recent[random() % 4];
        if (random() % 2 == 0) {
            // Picks a power of two first, so that near distances are as common as far ones. The
            // cap keeps the distance within the data.
            const size_t reach = size_t{2} << (random() % 20);
            distance = 1 + random() % std::min(reach, data.size());
        }
        // Up to 399 bytes, which is more than the 273 that one match can hold.
        const size_t longest = random() % 32 == 0 ? 400 : 12;
        for (size_t count = random() % longest; count > 0; --count) {
            data.push_back(data[data.size() - distance]);
        }
        data.push_back(static_cast<uint8_t>(random()));
    }
    data.resize(size);
    return data;
}

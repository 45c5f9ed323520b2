// Any bytes as a payload. The sanitizers watch the decoder's reach, libFuzzer that it ends.

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/host/simulation.h"
#include "tests/support/host_unpack.h"

namespace {

void require(bool condition, const char* promise) {
    if (!condition) {
        std::fprintf(stderr, "broken: %s\n", promise);
        std::abort();
    }
}

// Megabytes of output or of table cost the fuzzer its speed. Sizes over the limit remain, and the
// widest tables for one value of a byte that the decoder ignores.
bytes affordable(bytes payload) {
    if (payload.size() < HEADER_SIZE) {
        return payload;
    }
    if (payload[8] < 0x80) {
        payload[7] = payload[8] = 0;
    }
    auto properties = stream_properties::from_byte(payload[0]);
    if (properties.lc + properties.lp > 5 && payload[1] != 0x57) {
        properties.lc = 0;
        payload[0] = properties.byte();
    }
    return payload;
}

void compare_with_liblzma(bytes payload, unpack_status status, const bytes& output) {
    // liblzma looks at fields that the loader ignores.
    const bytes header = stream_header(stream_properties::from_byte(payload[0]), output.size());
    std::copy(header.begin(), header.end(), payload.begin());
    payload[3] = 1;  // a dictionary of 64 KiB is enough, and quicker to get
    payload[HEADER_SIZE] = 0;

    const liblzma_result theirs = liblzma_unpack(payload, output.size());
    require(!theirs.accepted || status == UNPACK_OK, "a stream that liblzma accepts unpacks");
    if (status == UNPACK_OK) {
        require(theirs.output.size() <= output.size() &&
                    std::equal(theirs.output.begin(), theirs.output.end(), output.begin()),
                "the output is liblzma's, as far as that goes");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const bytes payload = affordable({data, data + size});
    const unpack_status status = host_unpack(payload, 0x00);
    const bytes output = simulation.kernel;
    if (status == UNPACK_OK) {
        require(!output.empty(), "a kernel has a size within the limits");
        require(host_unpack(payload, 0xFF) == UNPACK_OK && simulation.kernel == output,
                "every declared byte is written, and from nothing that was there before");
    }
    if (size > HEADER_SIZE && !output.empty()) {
        compare_with_liblzma(payload, status, output);
    }
    return 0;
}

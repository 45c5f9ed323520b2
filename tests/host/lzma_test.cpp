#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "include/boot_bss.h"
#include "lzma/range_decoder.h"
#include "platform/host/simulation.h"
#include "tests/support/host_unpack.h"
#include "tests/support/stream_writer.h"

namespace {

// The decoder ends with this status, and has written these bytes and no others.
testing::AssertionResult unpacks(const bytes& payload, unpack_status expected, bytes written) {
    if (const unpack_status status = host_unpack(payload); status != expected) {
        return testing::AssertionFailure() << "status " << status << ", not " << expected;
    }
    if (expected != UNPACK_OK) {
        written.resize(simulation.kernel.size(), UNWRITTEN);
    }
    if (simulation.kernel != written) {
        return testing::AssertionFailure() << "the output differs";
    }
    return testing::AssertionSuccess();
}

bytes first(size_t count, bytes data) {
    data.resize(count);
    return data;
}

// Valid symbols of every kind, in any order.
stream_writer random_symbols(stream_properties properties, int symbols) {
    std::mt19937 random(properties.byte());
    const auto below = [&](size_t limit) { return static_cast<uint32_t>(random() % limit); };
    stream_writer writer(properties);
    writer.literal(0xFF);
    while (symbols-- > 0) {
        const uint32_t count = 2 + below(below(4) == 0 ? 272 : 16);
        const size_t reach = std::min(size_t{2} << below(16), writer.output().size());
        const uint32_t kind = below(8);
        if (kind < 4) {
            writer.literal(kind == 0 ? writer.output().back() : static_cast<uint8_t>(random()));
        } else if (kind < 6) {
            writer.match(1 + below(reach), count);
        } else if (kind == 6) {
            writer.long_repeat(below(4), count);
        } else {
            writer.short_rep();
        }
    }
    return writer;
}

TEST(Header, SplitsThePropertiesByteOrRefusesIt) {
    const struct {
        uint8_t byte;
        unpack_status status;
        uint32_t lc, lp, pb;
    } cases[] = {
        {0, UNPACK_OK, 0, 0, 0},          {44, UNPACK_OK, 8, 4, 0},
        {45, UNPACK_OK, 0, 0, 1},         {0x6D, UNPACK_OK, 1, 2, 2},
        {224, UNPACK_OK, 8, 4, 4},        {225, UNPACK_BAD_PROPS, 0, 0, 0},
        {255, UNPACK_BAD_PROPS, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.byte});
        EXPECT_EQ(host_read_header({c.byte, 1, 2, 3, 4, 0xE5, 0x76, 0xF1, 0x80, 5, 6, 7, 8, 9}),
                  c.status);
        EXPECT_EQ(boot_bss.lzma_props.lc, c.lc);
        EXPECT_EQ(boot_bss.lzma_props.lp, c.lp);
        EXPECT_EQ(boot_bss.lzma_props.pb, c.pb);
        EXPECT_EQ(boot_bss.unpacked_size, 0x80F176E5);
        EXPECT_EQ(boot_bss.payload_cursor - simulation.payload.data(), 13);
        EXPECT_EQ(boot_bss.payload_left, 1);
    }
}

// A stream meets one exact range only once in megabytes, so here the decoder is put there.
TEST(RangeDecoder, NeedsAByteJustWhenTheRangeIsBelow2To24) {
    const uint8_t input[] = {0x5A};
    const struct {
        uint32_t range, range_after, code_after;
        bool needs_byte;
    } cases[] = {{0x00FFFFFF, 0xFFFFFF00, 0x1234565A, true},
                 {0x01000000, 0x01000000, 0x00123456, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range);
        range_decoder rc{c.range, 0x123456, input, input + 1};
        ASSERT_TRUE(rc_normalize(rc));
        EXPECT_EQ(rc.range, c.range_after);
        EXPECT_EQ(rc.code, c.code_after);
        EXPECT_EQ(rc_finish({c.range, 0, input, input}), !c.needs_byte);
    }
}

TEST(RangeDecoder, SplitsTheRangeOfADirectBitAtItsExactHalf) {
    for (const uint32_t expected : {0, 1}) {
        range_decoder rc{0x02000001, 0x00FFFFFF + expected, nullptr, nullptr};
        uint32_t bit = 0;
        ASSERT_TRUE(rc_decode_direct_bits(rc, 1, bit));
        EXPECT_EQ(bit, expected);
    }
}

TEST(Unpack, RestoresWhatLiblzmaPacked) {
    const bytes kinds[] = {{0x80}, bytes(5000, 0), noise(3000), patchwork(20000)};
    for (uint32_t byte = 0; byte < 225; ++byte) {
        const auto properties = stream_properties::from_byte(byte);
        if (properties.lc + properties.lp > 4) {
            continue;
        }
        for (const bytes& data : kinds) {
            for (const bool end_marker : {false, true}) {
                ASSERT_TRUE(unpacks(liblzma_pack(data, properties, end_marker), UNPACK_OK, data))
                    << "properties " << byte << ", " << data.size() << " bytes";
            }
        }
    }
}

TEST(Unpack, TakesAllPropertiesAndKeepsEachProbabilityInItsPlace) {
    for (uint32_t byte = 0; byte < 225; ++byte) {
        SCOPED_TRACE(byte);
        const auto properties = stream_properties::from_byte(byte);
        const stream_writer writer = random_symbols(properties, 2000);
        ASSERT_TRUE(unpacks(writer.payload(), UNPACK_OK, writer.output()));
        ASSERT_TRUE(simulation.prob_workspace == writer.probabilities());
        ASSERT_EQ(boot_bss.prob_table, simulation.prob_workspace.data());

        if (properties.lc + properties.lp <= 4) {  // who checks the writer?
            const auto second_opinion = liblzma_unpack(writer.payload(), writer.output().size());
            ASSERT_TRUE(second_opinion.accepted && second_opinion.output == writer.output());
        }
    }
}

TEST(Unpack, StopsAtASymbolThatMakesNoSense) {
    const auto ten = [] { return stream_writer().literals(noise(10)); };
    const std::pair<const char*, stream_writer> cases[] = {
        {"short rep first", stream_writer().short_rep()},
        {"rep0 first", stream_writer().long_repeat(0, 2)},
        {"rep3 first", stream_writer().long_repeat(3, 2)},
        {"match first", stream_writer().match(1, 2)},
        {"end marker first", stream_writer().end_marker()},
        {"one before the start", ten().match(11, 2)},
        {"distance with the top bit set", ten().match(0x80000001, 2)},
        {"largest distance", ten().match(0xFFFFFFFF, 273)},
        {"end marker one byte early", ten().end_marker()},
    };
    for (auto [name, writer] : cases) {
        const bytes written = writer.output();
        writer.literals(noise(300));  // so that it is not the input's end that stops the decoder
        EXPECT_TRUE(unpacks(writer.payload(written.size() + 1), UNPACK_DATA_ERROR, written))
            << name;
    }
}

TEST(Unpack, CopiesFromTheFirstByteAndCutsAMatchAtTheDeclaredSize) {
    const stream_writer writer = stream_writer().literals(noise(10)).match(10, 273);
    for (const size_t size : {11, 12, 15, 282, 283}) {
        EXPECT_TRUE(unpacks(writer.payload(size), UNPACK_OK, first(size, writer.output()))) << size;
    }
}

TEST(Unpack, TakesOneByteUpToAllTheRoomBelowTheLoader) {
    stream_writer writer = stream_writer().literals(noise(1000));
    while (writer.output().size() <= 0x17A0000) {
        writer.match(static_cast<uint32_t>(writer.output().size()), 273);  // far beyond 8 MiB
    }
    EXPECT_TRUE(unpacks(writer.payload(0x17A0000), UNPACK_OK, first(0x17A0000, writer.output())));

    for (const uint64_t size : {uint64_t{0}, uint64_t{0x17A0001}, UINT64_MAX}) {
        EXPECT_EQ(host_read_header(writer.payload(size)), UNPACK_OK);
        EXPECT_TRUE(unpacks(writer.payload(size), UNPACK_DATA_ERROR, {})) << size;
    }
}

TEST(Unpack, IgnoresWhatCannotChangeTheOutput) {
    const bytes data = patchwork(10000);
    bytes payload = declaring(0xFFFFFFFF00000000 + data.size(), liblzma_pack(data));
    std::fill_n(&payload[1], 4, 0);  // the dictionary size
    payload[HEADER_SIZE] = 0xFF;     // the first stream byte
    payload.back() = 0xFF;           // `code` does not end as 0
    payload.insert(payload.end(), 20, 0xFF);
    EXPECT_TRUE(unpacks(payload, UNPACK_OK, data));
}

// A stream without a marker holds just the bytes that the decoder needs. For some of these streams
// the last byte is one that only rc_finish asks for.
TEST(Unpack, RefusesAStreamCutAtAnyLength) {
    int failed_after_the_last_byte = 0;
    for (int symbols = 40; symbols < 60; ++symbols) {
        const stream_writer writer = random_symbols({}, symbols);
        const bytes payload = writer.payload();
        for (size_t length = 0; length < payload.size(); ++length) {
            ASSERT_EQ(host_unpack(first(length, payload)),
                      length < HEADER_SIZE ? UNPACK_BAD_PROPS : UNPACK_DATA_ERROR)
                << length << " of " << payload.size();
            const bytes& kernel = simulation.kernel;
            const auto rest = std::mismatch(kernel.begin(), kernel.end(), writer.output().begin());
            ASSERT_EQ(std::count(rest.first, kernel.end(), UNWRITTEN), kernel.end() - rest.first)
                << "a wrong byte was written";
        }
        failed_after_the_last_byte += simulation.kernel == writer.output();
    }
    EXPECT_GT(failed_after_the_last_byte, 0);
}

}  // namespace

// What the board tests cannot reach with a real image, or only slowly.

#include <gtest/gtest.h>

#include "boot/boot_sequence.h"
#include "boot/cache_sync.h"
#include "platform/host/simulation.h"
#include "tests/support/host_unpack.h"

namespace {

TEST(CacheSyncRange, TakesEachLineThatHoldsAByteOfTheRange) {
    const struct {
        uint32_t start, length;
        std::vector<uint32_t> lines;
    } cases[] = {
        {0x80060010, 0, {}},
        {0x80060000, 1, {0x80060000}},
        {0x80060000, 32, {0x80060000}},
        {0x80060000, 33, {0x80060000, 0x80060020}},
        {0x80060010, 32, {0x80060000, 0x80060020}},
        {0xFFFFFFDF, 33, {0xFFFFFFC0, 0xFFFFFFE0}},
    };
    for (const auto& c : cases) {
        simulation = {};
        cache_sync_range(c.start, c.length);
        EXPECT_EQ(simulation.synced_lines, c.lines);
    }
}

TEST(BootSequence, EntersTheKernelOnlyWhenThePayloadIsWhole) {
    const bytes kernel = patchwork(200);
    const bytes payload = liblzma_pack(kernel);
    for (auto end = payload.begin(); end != payload.end(); ++end) {
        load_payload({payload.begin(), end});
        EXPECT_THROW(boot_sequence(1, 2, 3, 4), spinning_forever);
        EXPECT_TRUE(simulation.uart.wire().ends_with("!\n\r\n\rSystem halted!\n\r"));
        EXPECT_TRUE(simulation.synced_lines.empty());
    }

    load_payload(payload);
    try {
        boot_sequence(0, 0xFFFFFFFF, 0x81800000, 4);
    } catch (const kernel_entered& jump) {
        EXPECT_EQ(jump.entry, 0x80060000);
        EXPECT_EQ(jump.arguments, (std::array<uint32_t, 4>{0, 0xFFFFFFFF, 0x81800000, 4}));
        EXPECT_EQ(simulation.kernel, kernel);
    }
}

}  // namespace

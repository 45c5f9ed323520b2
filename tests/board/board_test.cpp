// The real machine code, from the firmware's jump to the kernel's first instruction. Addresses are
// written out here, so that a slip in the memory map cannot agree with itself.

#include "tests/board/board.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "image/boot_elf.h"
#include "image/link.h"
#include "tests/support/shell.h"
#include "tests/support/stream_writer.h"

namespace {

constexpr uint32_t RAM_START = 0x80000000;
constexpr uint32_t RAM_END = 0x82A00000;  // room for the largest probability table
// 0x2A00000 bytes are 42 MiB. A board whose whole RAM is compared needs this size, not the default
// of 32.
constexpr uint32_t RAM_MIB = (RAM_END - RAM_START) >> 20;
constexpr uint32_t LOAD = 0x80060000;
constexpr uint32_t RUN = 0x81800000;

// The console shows \n\r where the image stores a plain \n, as the list of texts in the last test
// shows.
const std::string BANNER =
    "\n\r\n\rQuarvel kernel loader for AR7XXX/AR9XXX\n\rMIPS32 big-endian, LZMA payload\n\r";
const std::string UNPACKED = BANNER + "Decompressing kernel... done!\n\r";
const std::string STARTED = UNPACKED + "Starting kernel at 80060000...\n\r\n\r";
const std::string BAD_PROPERTIES =
    BANNER + "Incorrect LZMA stream properties!\n\r\n\rSystem halted!\n\r";
const std::string DATA_ERROR =
    BANNER + "Decompressing kernel... failed, data error!\n\r\n\rSystem halted!\n\r";

using trace = std::vector<control_instruction>;

// Links a loader around the payload and works out where its parts lie when it runs. The members
// are initialised in the order of declaration, and each address builds on those before it, so the
// order must stay.
struct test_image {
    explicit test_image(const bytes& payload) : loader(link_loader("build/target", payload)) {}

    linked_loader loader;
    bytes boot_elf = wrap_in_boot_elf(loader.image);
    uint32_t end = RUN + static_cast<uint32_t>(loader.image.size());
    // Rounded up to a whole word: an end of 0x81800005 gives 0x81800008.
    uint32_t bss_start = (end + 3) / 4 * 4;
    // Above the image come 32 bytes of bss and then 0x2000 of stack, which grows down from here.
    uint32_t stack_top = bss_start + 32 + 0x2000;

    [[nodiscard]] uint32_t address_of(const std::string& symbol) const {
        const scratch_folder folder;
        // readelf prints the value in column 2 and the name in column 8. For an unknown symbol awk
        // prints nothing, and stoul throws on the empty text.
        write_file(folder / "elf", loader.elf);
        const auto line = shell("readelf -sW " + shell_word(folder / "elf") + " | awk '$8 == \"" +
                                symbol + "\" { print $2 }'");
        return static_cast<uint32_t>(std::stoul(line.output, nullptr, 16));
    }
};

// An image of this kernel whose length leaves `remainder` by 32. Bytes after the stream do it.
test_image padded_image(const bytes& kernel, size_t remainder) {
    bytes payload = liblzma_pack(kernel);
    // The subtraction may wrap, which does no harm, since 2^64 is a multiple of 32. For a length
    // of 70 and a remainder of 1 it adds 27 bytes, and 97 is 3 * 32 + 1.
    payload.resize(payload.size() + (remainder - test_image(payload).loader.image.size()) % 32);
    return test_image(payload);
}

void expect_cache_sync(trace& expected, uint32_t from, uint32_t to, size_t console_bytes) {
    // `from` must be the start of a line. A last line that is only partly covered is synced as
    // well: 33 bytes give two lines and so four entries.
    for (uint32_t line = from; line < to; line += 32) {
        expected.push_back({control_instruction::CACHE, 0x15, line, console_bytes});
        expected.push_back({control_instruction::CACHE, 0x10, line, console_bytes});
    }
}

// What startup must do to a processor in this state.
trace startup_trace(board& machine, const test_image& image, uint32_t load_address) {
    // Call this before the run, while CP0 still holds the firmware's values, and before the
    // snapshot of RAM, because read_cp0 leaves an instruction there. A Status of 0x0040A51F must
    // become 0x1040A500.
    trace expected = {
        {control_instruction::MTC0, WATCH_LO, 0},
        {control_instruction::MTC0, WATCH_HI, 0},
        {control_instruction::MTC0, CAUSE, 0},
        {control_instruction::MTC0, STATUS, (machine.read_cp0(STATUS) & ~0x1F) | 1 << 28},
        {control_instruction::EHB},
        {control_instruction::MTC0, CONFIG, (machine.read_cp0(CONFIG) & ~7) | 3},
        {control_instruction::MTC0, COUNT, 0},
        {control_instruction::MTC0, COMPARE, 0},
        {control_instruction::EHB},
    };
    // An image that is loaded at RUN is not copied, so there is nothing to sync. Otherwise the
    // whole lines below bss_start are expected: at remainder 1 bss_start is 4 bytes into a line,
    // and that line is left out.
    if (load_address != RUN) {
        expect_cache_sync(expected, RUN, image.bss_start / 32 * 32, 0);
        expected.push_back({control_instruction::SYNC});
    }
    return expected;
}

// RAM as it must be: as it was, but for the regions that are named.
class expected_ram {
public:
    // Take the snapshot before the run. The regions named afterwards overwrite it in order, so
    // where two overlap the later one counts.
    explicit expected_ram(const board& machine) : ram_(machine.memory(RAM_START, RAM_END)) {}

    void holds(uint32_t address, const bytes& content) {
        std::copy(content.begin(), content.end(), &ram_.at(address - RAM_START));
    }

    void check(const board& machine) const {
        const bytes actual = machine.memory(RAM_START, RAM_END);
        // EXPECT_EQ would print both copies of 42 MiB on a failure; this names the first address
        // that differs.
        EXPECT_TRUE(actual == ram_)
            << "first at " << std::hex
            << RAM_START +
                   (std::mismatch(ram_.begin(), ram_.end(), actual.begin()).first - ram_.begin());
    }

private:
    bytes ram_;
};

bytes big_endian(const std::vector<uint32_t>& words) {
    bytes result;
    for (const uint32_t word : words) {
        for (const int shift : {24, 16, 8, 0}) {
            result.push_back(static_cast<uint8_t>(word >> shift));
        }
    }
    return result;
}

TEST(Board, StartsAnywhereWithAnImageOfAnyLength) {
    // Remainder 0 needs no rounding to a word, 1 and 19 go up to 4 and 20, and 30 goes up to 32,
    // which puts bss_start on a line boundary.
    for (const size_t remainder : {0, 1, 30, 19}) {
        const test_image image = padded_image(patchwork(100), remainder);
        const uint32_t boot_sequence = image.address_of("boot_sequence");
        // Startup copies whole words, so up to three bytes after the image's end go along. Reading
        // them from the machine before the run puts them into the expectation.
        const uint32_t copied = image.bss_start - RUN;
        // The last two are as near to the run copy as an image may lie, below and above.
        for (const uint32_t address : {LOAD, RUN, RUN - copied, image.bss_start}) {
            SCOPED_TRACE(testing::Message()
                         << "remainder " << remainder << " at " << std::hex << address);
            board machine(image.boot_elf, RAM_MIB, address);
            const trace expected_trace = startup_trace(machine, image, address);
            expected_ram ram(machine);
            ram.holds(RUN, machine.memory(address, address + copied));
            // Named after the copy because an image loaded at bss_start has its own first 32 bytes
            // cleared, once they have been copied.
            ram.holds(image.bss_start, bytes(32, 0));

            ASSERT_TRUE(machine.run_to(boot_sequence, 100'000));
            EXPECT_EQ(machine.trace(), expected_trace);
            // The 16 bytes are the argument area that a caller provides above the stack pointer.
            EXPECT_EQ(machine.registers()[SP], image.stack_top - 16);
            // No region of the stack is named here, so this also shows that startup leaves the
            // stack's memory as it was.
            ram.check(machine);

            // The same board continues from boot_sequence, where the last run stopped.
            ASSERT_TRUE(machine.run_to_kernel(100));
            EXPECT_EQ(machine.uart().wire(), STARTED);
            EXPECT_EQ(machine.memory(LOAD, LOAD + 100), patchwork(100));
        }
    }
}

TEST(Board, HandsOverTheFirmwaresRegistersAndATidyProcessor) {
    const test_image image(liblzma_pack(patchwork(5000)));
    const std::pair<uint32_t, start_state> cases[] = {
        {LOAD, ALL_BITS_WRONG}, {LOAD, ALL_BITS_RIGHT}, {RUN, ALL_BITS_WRONG}};
    for (const auto& [address, start] : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << address << ", Status " << start.status);
        board machine(image.boot_elf, RAM_MIB, address, start);
        const register_file firmware = machine.registers();
        const uint32_t status = machine.read_cp0(STATUS);
        const uint32_t config = machine.read_cp0(CONFIG);
        // If the emulator lost some of these bits, the comparisons after the run would prove less
        // than they seem to.
        ASSERT_TRUE(status == start.status && (config & 7) == start.k0)
            << "the emulator drops bits";
        ASSERT_TRUE(machine.run_to(image.address_of("boot_sequence"), 100'000));
        // Startup has replaced the firmware's ra by now, so the kernel's ra is compared with this
        // one.
        const uint32_t startups_ra = machine.registers()[RA];
        ASSERT_TRUE(machine.run_to_kernel(5000));

        const register_file kernel = machine.registers();
        // a0 to a3, s0 to s7, k0, k1, gp and fp. sp, ra and t9 have expectations of their own
        // below.
        for (const int kept : {4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23, 26, 27, 28, 30}) {
            EXPECT_EQ(kernel[kept], firmware[kept]) << "register " << kept;
        }
        EXPECT_EQ(kernel[T9], LOAD);
        EXPECT_EQ(kernel[SP], image.stack_top - 16);
        EXPECT_EQ(kernel[RA], startups_ra);
        EXPECT_EQ(machine.read_cp0(STATUS), (status & ~0x1F) | 1 << 28);
        EXPECT_EQ(machine.read_cp0(CONFIG), (config & ~7) | 3);
        EXPECT_EQ(machine.read_cp0(WATCH_LO), 0);
        EXPECT_TRUE(machine.uart().drained());
    }
}

TEST(Board, WritesOnlyTheRegionsOfTheMemoryMapAndSyncsJustTheKernel) {
    // The largest size, 0x17A0000, puts the end of the kernel at 0x81800000, exactly where the run
    // copy begins.
    const struct {
        uint32_t size;
        stream_properties properties;
    } cases[] = {
        {1, {0, 0, 0}}, {32, {}}, {33, {8, 4, 4}}, {100'001, {}}, {0x17A0000, {3, 0, 2}},
    };
    for (const auto& [size, properties] : cases) {
        SCOPED_TRACE(size);
        stream_writer writer(properties);
        writer.literals(noise(std::min(size, 3000U)));
        // Sizes up to 3000 are literals alone. Beyond that, each match copies from the eighth byte
        // of the output on, with 273 being the longest match that LZMA has. For 100'001 bytes the
        // last match runs on to 100'188, and the kernel must still end at the declared size.
        while (writer.output().size() < size) {
            writer.match(static_cast<uint32_t>(writer.output().size()) - 7, 273);
        }
        const bytes payload = writer.payload(size);
        const test_image image(payload);
        const auto length = static_cast<uint32_t>(payload.size());

        board machine(image.boot_elf, RAM_MIB);
        trace expected_trace = startup_trace(machine, image, LOAD);
        // These entries carry the byte count after "done!", so the sync must come between that
        // message and the one that announces the start.
        expect_cache_sync(expected_trace, LOAD, LOAD + size, UNPACKED.size());
        expected_ram ram(machine);
        ram.holds(RUN, machine.memory(LOAD, LOAD + (image.bss_start - RUN)));
        ram.holds(LOAD, {writer.output().begin(), writer.output().begin() + size});
        // The eight words fill the 32 bytes of bss. An LZMA header takes 13 bytes, so the first
        // two are the length and the address of what follows it.
        ram.holds(image.bss_start,
                  big_endian({length - 13, image.end - length + 13, properties.lc, properties.lp,
                              properties.pb, image.stack_top, size, LOAD}));
        ram.holds(image.stack_top, big_endian(writer.probabilities()));

        ASSERT_TRUE(machine.run_to_kernel(size));
        EXPECT_EQ(machine.uart().wire(), STARTED);
        // For the largest kernel the trace holds over 1.5 million entries, too many to print on a
        // failure.
        EXPECT_TRUE(machine.trace() == expected_trace);
        // What the stack holds is not predicted, so its top 1024 bytes are taken from the machine.
        // A change further down still fails the check.
        ram.holds(image.stack_top - 1024, machine.memory(image.stack_top - 1024, image.stack_top));
        ram.check(machine);
    }
}

TEST(Board, UnpacksWhatLiblzmaPacked) {
    const bytes kernel = patchwork(300'000);
    // liblzma takes no more than 4 for lc and lp together. Wider tables are covered by the
    // stream_writer in the test above.
    for (const stream_properties properties : {stream_properties{}, {4, 0, 0}, {0, 4, 4}}) {
        board machine(test_image(liblzma_pack(kernel, properties, true)).boot_elf);
        ASSERT_TRUE(machine.run_to_kernel(kernel.size()));
        EXPECT_TRUE(machine.memory(LOAD, LOAD + 300'000) == kernel);
    }
}

// Thousands of instructions for each payload byte, and far more in all than a usual kernel takes.
TEST(Board, HasTheBudgetForShortCheapMatchesAndSaysWhenABudgetIsSpent) {
    stream_writer writer = stream_writer().literals(noise(128));
    while (writer.output().size() < 2'400'000) {
        // Each match yields just two bytes, so it takes about 1.2 million of them to reach the
        // size.
        writer.match(128, 2);
    }
    board machine(test_image(writer.payload()).boot_elf);
    // A spent budget is not kept as a fault, so the same board can go on from where it stopped.
    EXPECT_THAT([&] { machine.run_to(LOAD, 1000); },
                testing::ThrowsMessage<std::runtime_error>(testing::HasSubstr("budget of 1000")));
    ASSERT_TRUE(machine.run_to_kernel(writer.output().size()));
    EXPECT_TRUE(machine.memory(LOAD, LOAD + 2'400'000) == writer.output());
}

TEST(Board, SaysWhatIsWrongAndHaltsWithoutSyncOrJump) {
    const bytes good = liblzma_pack(patchwork(500));
    bytes properties_225 = good;
    // The byte is (pb * 5 + lp) * 9 + lc, at most 224 with pb and lp up to 4 and lc up to 8. So
    // 225 is the first that is not valid.
    properties_225[0] = 225;
    // Several cases sit just past a limit. 12 bytes are one short of a header, a size of 0x17A0001
    // would reach the first byte of the run copy, and a match at distance 2 after one literal
    // points one byte before the output.
    const struct {
        const char* name;
        bytes payload;
        const std::string& console;
    } cases[] = {
        {"properties byte 225", properties_225, BAD_PROPERTIES},
        {"no payload", {}, BAD_PROPERTIES},
        {"12 bytes", {good.begin(), good.begin() + 12}, BAD_PROPERTIES},
        {"header alone", {good.begin(), good.begin() + 13}, DATA_ERROR},
        {"last byte cut", {good.begin(), good.end() - 1}, DATA_ERROR},
        {"size 0", declaring(0, good), DATA_ERROR},
        {"size over the limit", declaring(0x17A0001, good), DATA_ERROR},
        {"size unknown", declaring(UINT64_MAX, good), DATA_ERROR},
        {"early end marker", declaring(501, liblzma_pack(patchwork(500), {}, true)), DATA_ERROR},
        {"short rep first", stream_writer().short_rep().literal(1).payload(1), DATA_ERROR},
        {"one before the start", stream_writer().literal(1).match(2, 2).payload(3), DATA_ERROR},
        {"wrapping distance", stream_writer().literal(1).match(0xFFFF0000, 2).payload(3),
         DATA_ERROR},
    };
    for (const auto& [name, payload, console] : cases) {
        SCOPED_TRACE(name);
        const test_image image(payload);
        board machine(image.boot_elf);
        const trace only_startup = startup_trace(machine, image, LOAD);
        // False means that the halt loop was reached; a spent budget would throw instead.
        EXPECT_FALSE(machine.run_to_kernel(500));
        EXPECT_LT(machine.instructions(), 1'000'000);  // the halt is seen at once
        EXPECT_EQ(machine.uart().wire(), console);
        // No entries beyond startup's, so no kernel line was synced after the failure.
        EXPECT_EQ(machine.trace(), only_startup);
    }
}

TEST(LoaderImage, HoldsAfterItsCodeTheZeroWordTheTenTextsAndThePayload) {
    const bytes payload = liblzma_pack(noise(10));
    const linked_loader loader = test_image(payload).loader;
    std::string rest(loader.image.begin() + static_cast<int>(loader.code_size), loader.image.end());
    ASSERT_TRUE(rest.starts_with(std::string(4, '\0')));
    for (std::string text :
         {"\n\nQuarvel kernel loader for AR7XXX/AR9XXX\n", "MIPS32 big-endian, LZMA payload\n",
          "Incorrect LZMA stream properties!\n", "Decompressing kernel... ", "failed, ",
          "data error!\n", "done!\n", "Starting kernel at %08x...\n\n", "\nSystem halted!\n",
          "fatal error in lp_Print!"}) {
        // Each text is padded with zeros to the next multiple of 4 and has at least one: 6
        // characters take 8 bytes, and 8 take 12.
        text.resize(text.size() / 4 * 4 + 4);
        const size_t at = rest.find(text);
        ASSERT_TRUE(at != std::string::npos && at % 4 == 0) << text;
        // Taking out a multiple of 4 keeps the alignment check valid for the texts that remain.
        // They may come in any order; at the end just the zero word and the payload are left.
        rest.erase(at, text.size());
    }
    EXPECT_EQ(bytes(rest.begin() + 4, rest.end()), payload);
}

}  // namespace

#include "console/console.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "console/format_number.h"
#include "console/write.h"
#include "platform/host/simulation.h"

namespace {

using namespace std::string_literals;

const std::string FATAL = "fatal error in lp_Print!<stopped>";

// What a print puts on the wire, with "<stopped>" after it if it never returns.
template <typename... Words>
std::string printed(const std::string& format, Words... words) {
    simulation = {};
    std::string ending;
    try {
        console_printf(format.c_str(), words...);
    } catch (const spinning_forever&) {
        ending = "<stopped>";
    }
    EXPECT_TRUE(simulation.uart.drained());
    return simulation.uart.wire() + ending;
}

std::string spaces(size_t count) {
    return std::string(count, ' ');
}

TEST(ConsoleWrite, FollowsEachLineFeedWithACarriageReturnAndChangesNothingElse) {
    const std::pair<std::string, std::string> cases[] = {
        {"a\nb\n", "a\n\rb\n\r"}, {"\r", "\r"},       {"\r\n", "\r\n\r"},       {"\n\r", "\n\r\r"},
        {"a\0b"s, "a\0b"s},       {"\0\0"s, "\0\0"s}, {"\x8A\xFF", "\x8A\xFF"},
    };
    for (const auto& [chunk, wire] : cases) {
        simulation = {};
        console_write(chunk.data(), static_cast<int32_t>(chunk.size()));
        EXPECT_EQ(simulation.uart.wire(), wire);
        EXPECT_TRUE(simulation.uart.drained());
    }
}

TEST(ConsoleWrite, LeavesTheUartAloneForALoneNulOrNoLength) {
    simulation = {};
    console_write("", 1);
    for (const int32_t length : {0, -1, INT32_MIN}) {
        console_write(nullptr, length);
    }
    EXPECT_EQ(simulation.uart.polls(), 0);
    EXPECT_EQ(simulation.uart.wire(), "");
}

TEST(FormatNumber, WritesTheFieldAndNoByteMore) {
    const struct {
        uint32_t value, base;
        bool negative;
        int32_t width;
        bool left_adjust;
        char pad;
        std::string field;
    } cases[] = {
        {0, 10, true, 0, false, ' ', "-0"},
        {0xFFFFFFFF, 2, true, 0, false, ' ', "-" + std::string(32, '1')},
        {5, 10, true, 5, false, '*', "***-5"},
        {5, 10, true, 5, true, '*', "-5   "},
        {5, 10, true, 2, false, '0', "-5"},
        {5, 10, false, 4, false, '\0', std::string(3, '\0') + "5"},
        {123, 10, true, INT32_MIN, false, '0', "-123"},
        {1, 10, true, 257, false, '0', "-" + std::string(255, '0') + "1"},
    };
    for (const auto& c : cases) {
        std::vector<char> buffer(c.field.size(), '?');
        EXPECT_EQ(lp_FormatNumber(buffer.data(), c.value, c.base, c.negative, c.width,
                                  c.left_adjust, c.pad, false),
                  c.field.size());
        EXPECT_EQ(std::string(buffer.begin(), buffer.end()), c.field);
    }
}

TEST(Print, AgreesWithSnprintfOnNumbers) {
    for (const char* flags : {"", "-", "0", "-0"}) {
        for (const char* width : {"", "1", "3", "8", "11", "12", "256"}) {
            for (const char conversion : "duoxX"s) {
                const std::string format = "<%"s + flags + width + conversion + ">";
                for (const int word : {0, 7, 8, 9, 10, 16, 0xABC, -1, -42, INT_MAX, INT_MIN}) {
                    char expected[300];
                    std::snprintf(expected, sizeof expected, format.c_str(), word);
                    ASSERT_EQ(printed(format, word), expected) << format;
                }
            }
        }
    }
}

TEST(Print, ConvertsWhatSnprintfLacksOrDoesOtherwise) {
    EXPECT_EQ(printed("%b|%08b|%D|%U|%O", 5, 5, -5, -5, -5),
              "101|00000101|-5|4294967291|37777777773");
    EXPECT_EQ(printed("%5.3d|%.d|%l-3d|%005d", 42, 7, 8, 3), "   42|7|8  |00003");
    EXPECT_EQ(printed("%c|%3c|%-3c|%03c", 0x141, 'B', 'C', 'D'), "A|  B|C  |  D");
    EXPECT_EQ(printed("%c|%2c|%c", 0, 0, '\n'), "| \0|\n\r"s);
    EXPECT_EQ(printed("%4s|%-4s|%04s|%2.1s", "hi", "hi", "hi", "hello"), "  hi|hi  |  hi|hello");
    EXPECT_EQ(printed("%s|%2s|%s", "", "", "a%d\n"), "|  |a%d\n\r");
}

TEST(Print, TakesAnyOtherCharacterAsItselfAndReadsNoWordForIt) {
    for (int byte = 1; byte < 256; ++byte) {
        const char other = static_cast<char>(byte);
        if ("bdDoOuUxXcs0123456789\n"s.find(other) == std::string::npos) {
            EXPECT_EQ(printed("%l-05.3"s + other + "%d", 7), other + "7"s);
        }
    }
    EXPECT_EQ(printed("%0-5d|%--5d|%-5ld|%lld|%.5.3d|%d", 7), "-5d|-5d|ld|ld|.3d|7");
}

TEST(Print, EndsAtAnUnfinishedConversion) {
    for (const char* format : {"ab%", "ab%l", "ab%-", "ab%05", "ab%5.3"}) {
        EXPECT_EQ(printed(format + "\0beyond the end"s), "ab") << format;
    }
}

TEST(Print, SendsAChunkOf256BytesAndStopsAt257) {
    const std::string longest(256, 'a');
    EXPECT_EQ(printed("%d" + longest + "%s", 1, longest.c_str()), "1" + longest + longest);
    EXPECT_EQ(printed("%256c%-256s", 'c', "s"), spaces(255) + "cs" + spaces(255));

    EXPECT_EQ(printed(longest + "a"), FATAL);
    EXPECT_EQ(printed("%s", (longest + "a").c_str()), FATAL);
    EXPECT_EQ(printed("x%257d", 1), "x" + FATAL);
    EXPECT_EQ(printed("%-257c", 'c'), FATAL);
    EXPECT_EQ(printed("%257s", "s"), FATAL);
}

TEST(Print, StaysInsideItsBufferWithAnyWidth) {
    for (const std::string start : {"%", "%-", "%0"}) {
        for (const char* wrapped : {"2147483648", "4294967295", "4294967296"}) {
            EXPECT_EQ(printed(start + wrapped + "c", 'c'), "c");
            EXPECT_EQ(printed(start + wrapped + "s", "text"), "text");
            EXPECT_EQ(printed(start + wrapped + "d", -1), "-1");
        }
        EXPECT_EQ(printed(start + "2147483647c", 'c'), FATAL);
    }
}

}  // namespace

// The format engine. It hands its output to console_write in chunks: literal runs straight from
// the format, and each converted argument from one buffer on the stack.

#include <stdarg.h>
#include <stdint.h>

#include "console/console.h"
#include "console/format_number.h"
#include "console/write.h"
#include "platform/platform.h"

namespace {

constexpr int32_t LP_CHUNK_MAX = 256;

// Every print ends with this word's first byte as a chunk, which console_write keeps off the wire.
// The section lets the link put it first in the read-only data.
[[gnu::section(".rodata.end_chunk")]] const uint32_t end_chunk = 0;

struct field_layout {
    bool left_adjust;
    char pad;
    int32_t width;  // a written width of 2^31 or more may come out negative: no minimum
};

[[noreturn]] void fatal_stop() {
    static constexpr char message[] = "fatal error in lp_Print!";
    console_write(message, sizeof message - 1);
    spin_forever();
}

// Must pass before any byte of a chunk is stored or sent.
[[gnu::always_inline]] inline void require_chunk_fits(int32_t length) {
    if (length > LP_CHUNK_MAX) {
        fatal_stop();
    }
}

[[gnu::always_inline]] inline bool skip(const char*& format, char expected) {
    if (*format != expected) {
        return false;
    }
    ++format;
    return true;
}

[[gnu::always_inline]] inline uint32_t parse_decimal(const char*& format) {
    uint32_t value = 0;
    for (uint32_t digit; (digit = *format - '0') < 10; ++format) {
        value = value * 10 + digit;
    }
    return value;
}

// Parses what stands between a '%' and its conversion character.
field_layout parse_layout(const char*& format) {
    field_layout layout;
    skip(format, 'l');
    layout.left_adjust = skip(format, '-');
    layout.pad = skip(format, '0') ? '0' : ' ';
    layout.width = static_cast<int32_t>(parse_decimal(format));
    if (skip(format, '.')) {
        parse_decimal(format);
    }
    return layout;
}

// The base of a number conversion; 0 for any other character. Expanded in place, it would make the
// compiler copy what follows it once for each base.
[[gnu::noinline]] uint32_t number_base(char conversion) {
    switch (conversion | ('a' - 'A')) {
    case 'b':
        return conversion == 'b' ? 2 : 0;  // the only one without a capital
    case 'o':
        return 8;
    case 'd':
    case 'u':
        return 10;
    case 'x':
        return 16;
    default:
        return 0;
    }
}

int32_t format_number(char* buffer, uint32_t word, uint32_t base, char conversion,
                      field_layout layout) {
    // No number is longer than 33 bytes, so only the width can be too much.
    require_chunk_fits(layout.width);
    const bool is_signed = conversion == 'd' || conversion == 'D';
    const bool negative = is_signed && static_cast<int32_t>(word) < 0;
    return lp_FormatNumber(buffer, negative ? 0 - word : word, base, negative, layout.width,
                           layout.left_adjust, layout.pad, conversion == 'X');
}

// Text is never cut, and is filled with spaces whatever the pad character.
int32_t format_text(char* buffer, const char* text, int32_t length, field_layout layout) {
    const int32_t size = layout.width > length ? layout.width : length;
    require_chunk_fits(size);
    const uint32_t start = layout.left_adjust ? 0 : size - length;
    for (int32_t i = 0; i < size; ++i) {
        const uint32_t index = i - start;  // before the start it wraps, and so is too large as well
        buffer[i] = index < static_cast<uint32_t>(length) ? text[index] : ' ';
    }
    return size;
}

// The count of bytes before the first `stop` or NUL.
int32_t length_before(const char* text, char stop) {
    int32_t length = 0;
    while (text[length] != '\0' && text[length] != stop) {
        ++length;
    }
    return length;
}

// On the board a va_list is just the address of the first argument word.
void lp_Print(const char* format, va_list arguments) {
    char buffer[LP_CHUNK_MAX];
    for (;;) {
        const int32_t run = length_before(format, '%');
        require_chunk_fits(run);
        console_write(format, run);
        format += run;
        if (!skip(format, '%')) {
            break;
        }

        const field_layout layout = parse_layout(format);
        const char conversion = *format;
        if (conversion == '\0') {
            continue;
        }
        const char* chunk = buffer;
        int32_t length = 1;
        if (const uint32_t base = number_base(conversion); base != 0) {
            length = format_number(buffer, va_arg(arguments, uint32_t), base, conversion, layout);
        } else if (conversion == 'c' || conversion == 's') {
            char character;
            const char* text = &character;
            if (conversion == 'c') {
                character = static_cast<char>(va_arg(arguments, uint32_t));
            } else {
                text = va_arg(arguments, const char*);
                length = length_before(text, '\0');
            }
            length = format_text(buffer, text, length, layout);
        } else {
            chunk = format;
        }
        console_write(chunk, length);
        ++format;
    }
    console_write(reinterpret_cast<const char*>(&end_chunk), 1);
}

}  // namespace

void console_printf(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    lp_Print(format, arguments);
    va_end(arguments);
}

#include "console/format_number.h"

namespace {

void reverse(char* front, char* back) {
    for (; front < back; ++front, --back) {
        const char byte = *front;
        *front = *back;
        *back = byte;
    }
}

}  // namespace

// Division yields the last digit first, so the field is built from its right end and turned round.
int32_t lp_FormatNumber(char* buffer, uint32_t value, uint32_t base, bool negative, int32_t width,
                        bool left_adjust, char pad, bool upper_case) {
    const uint32_t letters = (upper_case ? 'A' : 'a') - 10;
    int32_t size = 0;
    do {
        const uint32_t digit = value % base;
        buffer[size++] = static_cast<char>(digit + (digit < 10 ? '0' : letters));
        value /= base;
    } while (value != 0);

    if (negative) {
        while (!left_adjust && pad == '0' && size + 1 < width) {
            buffer[size++] = '0';
        }
        buffer[size++] = '-';
    }

    const int32_t length = size;
    while (size < width) {
        buffer[size++] = left_adjust ? ' ' : pad;
    }
    reverse(buffer, buffer + (left_adjust ? length : size) - 1);
    return size;
}

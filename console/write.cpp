#include "console/write.h"

#include "include/memory_map.h"
#include "platform/platform.h"

namespace {

[[gnu::always_inline]] inline void await_holding_register() {
    while ((uart_read_lsr() & UART_LSR_THRE) == 0) {
    }
}

}  // namespace

void console_putc(uint8_t character) {
    await_holding_register();
    uart_write_thr(character);
    // The kernel may reset the UART as soon as it starts, so nothing is left waiting in it.
    await_holding_register();
}

void console_write(const char* chunk, int32_t length) {
    if (length == 1 && chunk[0] == '\0') {
        return;
    }
    for (; length > 0; --length, ++chunk) {
        console_putc(*chunk);
        if (*chunk == '\n') {
            console_putc('\r');
        }
    }
}

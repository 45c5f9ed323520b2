#pragma once

#include <stdint.h>

// Sends one character, waiting for the UART before and after it without a time-out.
void console_putc(uint8_t character);

// Sends a chunk, with a carriage return after every line feed. A chunk of exactly one NUL byte
// sends nothing, nor does a length of zero or less.
void console_write(const char* chunk, int32_t length);

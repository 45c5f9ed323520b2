#pragma once

// Prints on the serial console, and returns when the last byte has left the UART's holding
// register. A conversion is
//
//     % [l] [-] [0] [width] [.precision] character
//
// in exactly this order; 'l' and the precision have no effect. The characters are b (binary),
// d D (signed), o O, u U, x X, c and s, each taking one 32-bit word. Any other character stands
// for itself. A literal run or a conversion longer than 256 bytes stops the system.
void console_printf(const char* format, ...);

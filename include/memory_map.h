// Every fixed address and size. Plain macros, because C++, assembly and the linker script all
// read this file. What depends on the payload's length is derived from these in boot/loader.ld.S.
#pragma once

// Where the boot firmware places the loader image and jumps to.
#define IMAGE_LOAD_ADDR 0x80060000

// Where the loader image is linked to run, and moves itself to.
#define IMAGE_RUN_BASE 0x81800000

// Where the kernel is unpacked and entered. It must end at or below the run copy.
#define KERNEL_DEST_ADDR 0x80060000
#define KERNEL_SIZE_MAX (IMAGE_RUN_BASE - KERNEL_DEST_ADDR)

// Physical address 0, seen through the cached KSEG0 window.
#define RAM_BASE 0x80000000
#define CACHE_LINE_SIZE 32

// startup copies whole words, so the run copy ends at the image's end rounded up like this.
#define WORD_ALIGNED(address) (((address) + 3) / 4 * 4)

// These follow the run copy, in this order. The first stack pointer leaves room above it for the
// four argument words that the o32 convention lets a routine save there.
#define BSS_SIZE 32
#define STACK_SIZE 0x2000
#define STACK_ARGUMENT_AREA 16

// The UART, in the 16550 layout with 32-bit registers, seen through the uncached KSEG1 window.
#define UART_BASE 0xB8020000
#define UART_REG_THR 0x00
#define UART_REG_LSR 0x14
#define UART_LSR_THRE 0x20

// The loader image as it lies at its run address, and the RAM that follows it:
//
//     IMAGE_RUN_BASE   code, startup first
//                      read-only data: a zero word and the texts
//     PAYLOAD_START    the LZMA stream
//     IMAGE_END        up to three spare bytes
//     BSS_START        boot_bss
//     BSS_END          stack
//     STACK_TOP        = PROB_WORKSPACE: the probability table, as long as the stream asks for

#include "include/memory_map.h"

ENTRY(startup)

SECTIONS
{
    // SUBALIGN, because the assembler asks for 16 bytes where 4 are enough.
    .text IMAGE_RUN_BASE : SUBALIGN(4) { *(.startup) *(.text .text.*) }

    .rodata ALIGN(4) : SUBALIGN(4) { *(.rodata.end_chunk) *(.rodata .rodata.*) }

    .payload ALIGN(4) : SUBALIGN(4) {
        PAYLOAD_START = .;
        *(.payload)
        IMAGE_END = .;
    }

    .bss ALIGN(4) (NOLOAD) : SUBALIGN(4) {
        BSS_START = .;
        *(.bss .bss.* .sbss .sbss.* COMMON)
        BSS_END = .;
    }

    STACK_TOP = ABSOLUTE(BSS_END) + STACK_SIZE;
    PROB_WORKSPACE = STACK_TOP;

    /DISCARD/ : { *(.reginfo .MIPS.abiflags .eh_frame .pdr .comment .note.*) }

    // Gathered only to be found empty. The second takes whatever else would need memory.
    .constructors : { *(.init_array .init_array.* .ctors .ctors.* .fini_array .dtors) }
    .data : { INPUT_SECTION_FLAGS(SHF_ALLOC) *(*) }
}

ASSERT(startup == IMAGE_RUN_BASE, "startup must be the image's first instruction")
ASSERT(SIZEOF(.data) == 0, "the loader keeps its state in boot_bss; it has no initialised data")
ASSERT(SIZEOF(.constructors) == 0, "nothing would run a static constructor or destructor")
ASSERT(boot_bss == BSS_START && BSS_END == BSS_START + BSS_SIZE,
       "the BSS must be the eight words of boot_bss and nothing else")
ASSERT(PAYLOAD_START == WORD_ALIGNED(ABSOLUTE(ADDR(.rodata)) + SIZEOF(.rodata)),
       "the payload must start at the first word boundary after the read-only data")
ASSERT(BSS_START == WORD_ALIGNED(ABSOLUTE(IMAGE_END)),
       "the BSS must start at the first word boundary after the image")

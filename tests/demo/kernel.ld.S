#include "include/memory_map.h"

ENTRY(demo_kernel)

SECTIONS
{
    .text KERNEL_DEST_ADDR : { *(.entry) *(.text .text.* .rodata .rodata.*) }
    /DISCARD/ : { *(*) }
}

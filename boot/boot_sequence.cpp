#include "boot/boot_sequence.h"

#include "boot/cache_sync.h"
#include "console/console.h"
#include "include/boot_bss.h"
#include "include/memory_map.h"
#include "lzma/unpack.h"
#include "platform/platform.h"

namespace {

[[noreturn]] void system_halt() {
    console_printf("\nSystem halted!\n");
    spin_forever();
}

}  // namespace

void boot_sequence(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3) {
    console_printf("\n\nQuarvel kernel loader for AR7XXX/AR9XXX\n");
    console_printf("MIPS32 big-endian, LZMA payload\n");

    boot_bss.kernel_dest = KERNEL_DEST_ADDR;
    boot_bss.payload_cursor = payload_start();
    boot_bss.payload_left = static_cast<uint32_t>(payload_end() - payload_start());
    if (lzma_read_header() != UNPACK_OK) {
        console_printf("Incorrect LZMA stream properties!\n");
        system_halt();
    }

    // The kernel is unpacked over the loaded image, so only the run copy is safe from here on.
    console_printf("Decompressing kernel... ");
    if (lzma_unpack() != UNPACK_OK) {
        console_printf("failed, ");
        console_printf("data error!\n");
        system_halt();
    }
    console_printf("done!\n");

    const uint32_t entry = boot_bss.kernel_dest;
    cache_sync_range(entry, boot_bss.unpacked_size);
    console_printf("Starting kernel at %08x...\n\n", entry);
    kernel_enter(entry, a0, a1, a2, a3);
}

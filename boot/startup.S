// The loader's first instruction. The boot firmware jumps here, wherever it has put the image.
//
// Until its last jump this code runs at that address, not the one it was linked for: it has no
// stack, calls nothing, and branches only relative to itself. It writes t0 to t3, ra and sp; every
// other register, a0 to a3 above all, reaches boot_sequence as the firmware left it.

#include "platform/mips/operations.inc"

#define from $t0
#define to   $t1
#define end  $t2

        .section .startup, "ax"
        .set    noreorder
        .set    noat
        .globl  startup
        .type   startup, @function
startup:
        // 1. Put the processor into a known state.
        cpu_init

        // 2. Find out how far the image lies from its link address. If not at all, nothing moves.
        run_address_probe
.Lprobe_point:
        la      from, .Lprobe_point
        subu    from, $ra, from
        li      to, IMAGE_RUN_BASE
        beqz    from, .Lclear_bss
         addu   from, to

        // 3. Copy it to the run address, out of the kernel's way. The two places do not overlap.
        la      end, BSS_START
1:      lw      $t3, 0(from)
        addiu   to, 4
        addiu   from, 4
        bne     to, end, 1b
         sw     $t3, -4(to)

        // 4. Make the copy visible to instruction fetch. A partial last line holds no code.
        li      to, IMAGE_RUN_BASE
        li      $t3, -CACHE_LINE_SIZE
        and     end, $t3
        cache_sync_range to, end
        memory_sync

        // 5. Clear boot_bss.
.Lclear_bss:
        la      to, BSS_START
        addiu   end, to, BSS_SIZE
1:      addiu   to, 4
        bne     to, end, 1b
         sw     $zero, -4(to)

        // 6. Go on in the run copy, for good.
        boot_sequence_enter
        .size   startup, . - startup

// The test kernel's only program: it says one line and resets the machine.

#define SYS_WRITE  4004
#define SYS_IOCTL  4054
#define SYS_REBOOT 4088
#define STDOUT     1
#define TCSBRK     0x5405

        .text
        .globl  __start
__start:
        li      $a0, STDOUT
        la      $a1, greeting
        la      $a2, greeting_end
        subu    $a2, $a1
        li      $v0, SYS_WRITE
        syscall

        // Wait until the line has left the serial port, or the reset would cut it short.
        li      $a0, STDOUT
        li      $a1, TCSBRK
        li      $a2, 1
        li      $v0, SYS_IOCTL
        syscall

        li      $a0, 0xFEE1DEAD         // the two magic numbers of reboot(2)
        li      $a1, 0x28121969
        li      $a2, 0x01234567         // restart
        li      $v0, SYS_REBOOT
        syscall
1:      b       1b

        .section .rodata
greeting:
        .ascii  "init: hello from userspace\n"
greeting_end:

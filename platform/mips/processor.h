// Numbers of the MIPS32 architecture, for C++ and assembly.
#pragma once

// Operations of the cache instruction.
#define HIT_INVALIDATE_I 0x10
#define HIT_WRITEBACK_INV_D 0x15

// Registers of coprocessor 0.
#define CP0_COUNT $9
#define CP0_COMPARE $11
#define CP0_STATUS $12
#define CP0_CAUSE $13
#define CP0_CONFIG $16
#define CP0_WATCHLO $18
#define CP0_WATCHHI $19

#define STATUS_CU0 0x10000000
#define STATUS_MODE 0x1F  // KSU, ERL, EXL and IE
#define CONFIG_K0 7
#define CONFIG_K0_WRITE_BACK 3

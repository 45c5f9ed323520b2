// An emulated board that runs the very bytes of a boot image: a 24Kc, RAM and the UART.
//
// It is unkind on purpose. RAM and every register start as junk, CP0 is left as a careless firmware
// might leave it, and the UART is strict and takes 32-bit accesses only.
#pragma once

#include <unicorn/unicorn.h>

#include <array>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/simulated_uart.h"

enum gpr { A0 = 4, A1, A2, A3, S0 = 16, T9 = 25, K0, K1, GP, SP, FP, RA };
enum cp0 { COUNT = 9, COMPARE = 11, STATUS, CAUSE, CONFIG = 16, WATCH_LO = 18, WATCH_HI };

using register_file = std::array<uint32_t, 32>;

// An instruction whose effect the emulator does not model, or not in full.
struct control_instruction {
    enum { CACHE, SYNC, MTC0, EHB } kind;
    uint32_t which = 0;        // the cache operation, or the CP0 register
    uint32_t value = 0;        // the address, or what is written
    size_t console_bytes = 0;  // how many had been sent by then

    bool operator==(const control_instruction&) const = default;
};

class board {
public:
    // Does what a boot firmware does, up to the jump: places the ELF file's segment where the file
    // says, or else at `load_address`.
    explicit board(const std::vector<uint8_t>& boot_elf, uint32_t ram_mib = 32,
                   std::optional<uint32_t> load_address = {});
    board(const board&) = delete;
    board& operator=(const board&) = delete;

    // Runs until a jump arrives at `address`, which is true, or `budget` more instructions are
    // spent. Throws on a processor exception or a wrong use of the UART.
    bool run_to(uint32_t address, uint64_t budget);

    // Runs to the kernel's first instruction, within a budget that no sound boot reaches.
    bool run_to_kernel();

    // Runs for the budget, and tells whether that has ended in a loop that does nothing.
    bool halts_within(uint64_t budget);

    [[nodiscard]] register_file registers() const;
    uint32_t read_cp0(cp0 which);
    [[nodiscard]] std::vector<uint8_t> memory(uint32_t from, uint32_t to) const;

    [[nodiscard]] const simulated_uart& uart() const { return uart_; }
    [[nodiscard]] const std::vector<control_instruction>& trace() const { return trace_; }
    [[nodiscard]] uint64_t instructions() const { return instructions_; }
    [[nodiscard]] uint32_t lowest_sp() const { return lowest_sp_; }

private:
    void attach_uart();
    void leave_processor_untidy();
    uint32_t load_segment(const std::vector<uint8_t>& elf, std::optional<uint32_t> address);
    void attach_hooks(uint32_t load_address);
    void on_block(uint32_t address, uint32_t size);
    void on_instruction(uint32_t address);
    void run_firmware_instruction(uint32_t instruction);
    [[nodiscard]] uint32_t word_at(uint32_t address) const;
    [[nodiscard]] uint32_t read_register(uint32_t number) const;
    void write_register(uint32_t number, uint32_t value);
    void guarded(const auto& action);

    std::vector<uint8_t> ram_;
    std::unique_ptr<uc_engine, uc_err (*)(uc_engine*)> cpu_{nullptr, uc_close};
    simulated_uart uart_;
    std::vector<control_instruction> trace_;
    std::exception_ptr fault_;

    uint32_t image_size_ = 0;
    uint32_t pc_ = 0;
    uint32_t lowest_sp_ = UINT32_MAX;
    uint64_t instructions_ = 0;

    struct run {
        uint32_t goal;
        uint64_t first_instruction;
        uint64_t limit;
    };
    std::optional<run> run_;
};

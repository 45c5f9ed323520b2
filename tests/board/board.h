// An emulated board that runs the very bytes of a boot image: a 24Kc, RAM and the UART.
//
// It is unkind on purpose. RAM and every register start as junk, CP0 is left as a careless firmware
// might leave it, and the UART is strict and takes 32-bit accesses only. It also faults on what the
// emulator would let pass and a real board would not:
//
//   - RAM reached otherwise than through KSEG0, or the UART otherwise than through KSEG1;
//   - a store before the processor is set up;
//   - running code that was stored, and not written back and invalidated since.
#pragma once

#include <unicorn/unicorn.h>

#include <array>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <set>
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

// Status and Config's K0, as the firmware leaves them.
struct start_state {
    uint32_t status;
    uint32_t k0;
};

// Between them, each bit that the loader must change is once set and once clear. So are BEV and the
// interrupt mask, which it must keep.
constexpr start_state ALL_BITS_WRONG{0x0040A51F, 4};
constexpr start_state ALL_BITS_RIGHT{0x10005A00, 3};

class board {
public:
    // Does what a boot firmware does, up to the jump: places the ELF file's segment where the file
    // says, or else at `load_address`.
    explicit board(const std::vector<uint8_t>& boot_elf, uint32_t ram_mib = 32,
                   std::optional<uint32_t> load_address = {}, start_state start = ALL_BITS_WRONG);
    board(const board&) = delete;
    board& operator=(const board&) = delete;

    // Runs until a jump arrives at `address`, which is true, or the processor halts in a loop that
    // does nothing. Throws on a fault, and when `budget` more instructions are spent.
    bool run_to(uint32_t address, uint64_t budget);

    // The same, to the first instruction of a kernel of this size, within a budget that no sound
    // boot reaches.
    bool run_to_kernel(size_t kernel_size);

    // The same, where it is the halt that is expected, and not the kernel.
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
    void leave_processor_untidy(start_state start);
    uint32_t load_segment(const std::vector<uint8_t>& elf, std::optional<uint32_t> address);
    void attach_hooks(uint32_t load_address);
    void on_block(uint32_t address, uint32_t size);
    void on_instruction(uint32_t address);
    void on_store(uint32_t address);
    void on_cache_operation(uint32_t operation, uint32_t address);
    void require_fetchable(uint32_t address, uint32_t size) const;
    [[nodiscard]] bool is_ram(uint32_t address) const;
    [[nodiscard]] bool is_halt(uint32_t address) const;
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

    // How far each line of RAM is on its way from a store to instruction fetch.
    enum class line_state : uint8_t { FETCHABLE, STORED, WRITTEN_BACK };
    std::vector<line_state> lines_;

    // The processor is set up by the first ehb after all of these are written.
    std::set<uint32_t> cp0_unwritten_{COUNT, COMPARE, STATUS, CAUSE, CONFIG, WATCH_LO, WATCH_HI};
    bool set_up_ = false;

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

/*
 * Runs a boot image in the Unicorn emulator and adds checks that the emulator leaves out. The
 * constructor fills RAM, maps the UART, sets CP0 through real mtc0 instructions, loads the segment
 * and attaches the hooks last, since they are chosen by scanning the loaded words. A run goes from
 * pc_ until a block hook stops it; meanwhile the hooks count instructions, record the trace and
 * track in lines_ which RAM lines may be fetched. An exception in a guarded hook is parked in
 * fault_, and run_to throws it once the emulator has returned.
 */
#include "tests/board/board.h"

#include <algorithm>
#include <iomanip>
#include <random>
#include <sstream>
#include <stdexcept>

namespace {

// Written out, so that a slip in the loader's own numbers cannot agree with itself.
constexpr uint32_t KSEG0 = 0x80000000;
constexpr uint32_t KSEG1 = 0xA0000000;
constexpr uint32_t UART_PHYSICAL = 0x18020000;
constexpr uint32_t UART_BYTES = 0x1000;
constexpr uint32_t LINE_BYTES = 32;
constexpr uint32_t HIT_INVALIDATE_I = 0x10;
constexpr uint32_t HIT_WRITEBACK_INV_D = 0x15;
constexpr uint32_t KERNEL_ENTRY = 0x80060000;
constexpr uint32_t RUN_COPY = 0x81800000;

// Room for the one instruction that run_firmware_instruction places and runs. Its word stays in
// RAM afterwards.
constexpr uint32_t FIRMWARE_CODE = KSEG0 + 0x1000;
constexpr uint32_t FIRMWARE_REGISTER = 1;

// More than the loader's code, whose size a boot image does not tell.
constexpr uint32_t WATCHED_BYTES = 0x2000;

constexpr uint32_t NOP = 0;
// beq $0, $0 with an offset of -1 word, which counts from the delay slot and so lands on the
// branch itself.
constexpr uint32_t BRANCH_TO_SELF = 0x1000FFFF;
constexpr uint32_t MFC0 = 0x40000000;
constexpr uint32_t MTC0 = 0x40800000;

struct instruction {
    uint32_t word;

    [[nodiscard]] uint32_t rs() const { return word >> 21 & 31; }
    [[nodiscard]] uint32_t rt() const { return word >> 16 & 31; }
    [[nodiscard]] uint32_t rd() const { return word >> 11 & 31; }
    // The cast sign-extends the low half, so 0xFFE0 becomes -32. Added to a uint32_t register
    // value it wraps modulo 2^32, which amounts to subtracting 32.
    [[nodiscard]] int32_t immediate() const { return static_cast<int16_t>(word); }

    [[nodiscard]] bool is_cache() const { return word >> 26 == 0x2F; }
    [[nodiscard]] bool is_sync() const { return word == 0x0F; }
    [[nodiscard]] bool is_ehb() const { return word == 0xC0; }
    // The mask drops rt and rd, so the register numbers do not matter, but it keeps the select
    // bits, which must be 0.
    [[nodiscard]] bool is_mtc0() const { return (word & 0xFFE007FF) == MTC0; }
    [[nodiscard]] bool is_addiu_sp() const { return word >> 16 == 0x27BD; }
};

void check(uc_err error) {
    if (error != UC_ERR_OK) {
        throw std::runtime_error(std::string("emulator: ") + uc_strerror(error));
    }
}

// at() checks the bounds, so a truncated file or an address outside RAM ends in std::out_of_range.
uint32_t big_endian_word(const std::vector<uint8_t>& data, size_t at) {
    return data.at(at) << 24 | data.at(at + 1) << 16 | data.at(at + 2) << 8 | data.at(at + 3);
}

std::string hex(uint64_t address) {
    std::ostringstream text;
    text << std::hex << std::setfill('0') << std::setw(8) << address;
    return text.str();
}

size_t line_of(uint32_t address) {
    return (address - KSEG0) / LINE_BYTES;
}

[[noreturn]] void stray_access(uint64_t address) {
    throw std::runtime_error("an access to " + hex(address) +
                             ", which is neither RAM through KSEG0 nor the UART through KSEG1");
}

void require_uart_access(uint64_t offset, unsigned size, uint32_t allowed) {
    if (offset != allowed || size != 4) {
        throw std::runtime_error("an access of " + std::to_string(size) +
                                 " bytes to the UART at offset " + std::to_string(offset));
    }
}

}  // namespace

// An exception cannot pass through the emulator, so it stops the run and is thrown again after it.
void board::guarded(const auto& action) {
    try {
        action();
    } catch (...) {
        // The first exception is kept. It is not cleared later either, so a board that has faulted
        // throws the same fault from each further run_to.
        fault_ = fault_ ? fault_ : std::current_exception();
        uc_emu_stop(cpu_.get());
    }
}

// ---- Power-on ----

board::board(const std::vector<uint8_t>& boot_elf, uint32_t ram_mib,
             std::optional<uint32_t> load_address, start_state start)
    // On these chips RAM ends below the devices, however much is fitted.
    : ram_(size_t{std::min(ram_mib, 256U)} << 20), lines_(ram_.size() / LINE_BYTES) {
    uint32_t junk = 1;
    for (uint8_t& byte : ram_) {
        // A linear congruential generator with a fixed seed, so RAM starts with the same junk
        // every time. The top byte is taken because the low bits of such a generator repeat after
        // short periods.
        junk = junk * 1664525 + 1013904223;
        byte = static_cast<uint8_t>(junk >> 24);
    }

    uc_engine* engine = nullptr;
    check(
        uc_open(UC_ARCH_MIPS, static_cast<uc_mode>(UC_MODE_MIPS32 | UC_MODE_BIG_ENDIAN), &engine));
    // From here the engine is closed even if the rest of the constructor throws.
    cpu_.reset(engine);
    check(uc_ctl_set_cpu_model(engine, UC_CPU_MIPS32_24KC));
    // The emulator works directly in the storage of ram_. So word_at sees the program's stores at
    // once, and ram_ must not be resized while the engine lives.
    check(uc_mem_map_ptr(engine, 0, ram_.size(), UC_PROT_ALL, ram_.data()));

    attach_uart();
    leave_processor_untidy(start);
    attach_hooks(load_segment(boot_elf, load_address));
}

void board::attach_uart() {
    const auto read = [](uc_engine*, uint64_t offset, unsigned size, void* context) {
        auto& self = *static_cast<board*>(context);
        self.guarded([&] { require_uart_access(offset, size, 0x14); });
        // The callback must return some value even when the access was refused, because the
        // exception is only parked.
        return uint64_t{self.uart_.read_lsr()};
    };
    const auto write = [](uc_engine*, uint64_t offset, unsigned size, uint64_t value,
                          void* context) {
        auto& self = *static_cast<board*>(context);
        self.guarded([&] {
            require_uart_access(offset, size, 0x00);
            self.uart_.write_thr(static_cast<uint8_t>(value));
        });
    };
    check(uc_mmio_map(cpu_.get(), UART_PHYSICAL, UART_BYTES, read, this, write, this));
}

void board::leave_processor_untidy(start_state start) {
    // Written in this order, each by an mtc0 that takes its value from register 1.
    const std::pair<cp0, uint32_t> settings[] = {
        {STATUS, start.status},
        {CAUSE, 0x00800200},  // IV and a software interrupt
        {CONFIG, start.k0},
        {WATCH_LO, 0x7FFF0000},  // an address only: this emulator does not keep the enable bits
        {WATCH_HI, 0x40FF0FF8},
    };
    for (const auto& [which, value] : settings) {
        write_register(FIRMWARE_REGISTER, value);
        // For Status, which is 12, the word is 0x40800000 | 1 << 16 | 12 << 11 = 0x40816000.
        run_firmware_instruction(MTC0 | FIRMWARE_REGISTER << 16 | which << 11);
    }
    // The general registers come after CP0, since the loop above uses register 1. Register 0 is
    // left out because it is hardwired to zero.
    std::mt19937 random(1);
    for (uint32_t number = 1; number < 32; ++number) {
        write_register(number, static_cast<uint32_t>(random()));
    }
}

// Places the segment of the first program header and sets pc_ and image_size_, on which
// attach_hooks and the budget of run_to_kernel depend. The offsets are those of a 32-bit ELF
// header: entry at 24, program header table at 28.
uint32_t board::load_segment(const std::vector<uint8_t>& elf, std::optional<uint32_t> address) {
    const uint32_t entry = big_endian_word(elf, 24);
    const uint32_t program_header = big_endian_word(elf, 28);
    const uint32_t offset = big_endian_word(elf, program_header + 4);
    const uint32_t linked_address = big_endian_word(elf, program_header + 8);
    image_size_ = big_endian_word(elf, program_header + 16);

    const uint32_t place = address.value_or(linked_address);
    // The sum is made in 64 bits, so that a huge offset cannot wrap around and pass.
    if (big_endian_word(elf, 0) != 0x7F454C46 || uint64_t{offset} + image_size_ > elf.size()) {
        throw std::runtime_error("this is no boot image");
    }
    check(uc_mem_write(cpu_.get(), place - KSEG0, &elf[offset], image_size_));
    // The entry keeps its distance from the start of the segment, wherever the segment is placed.
    pc_ = place + (entry - linked_address);
    return place;
}

// A hook on every instruction would make a real kernel take minutes. So blocks are counted whole,
// and only the instructions of interest get a hook, in the loaded image and in its run copy.
void board::attach_hooks(uint32_t load_address) {
    const uc_cb_hookcode_t block = [](uc_engine*, uint64_t address, uint32_t size, void* context) {
        auto& self = *static_cast<board*>(context);
        self.guarded([&] { self.on_block(static_cast<uint32_t>(address), size); });
    };
    const uc_cb_hookcode_t single = [](uc_engine*, uint64_t address, uint32_t, void* self) {
        static_cast<board*>(self)->on_instruction(static_cast<uint32_t>(address));
    };
    const uc_cb_hookmem_t store = [](uc_engine*, uc_mem_type, uint64_t address, int, int64_t,
                                     void* context) {
        auto& self = *static_cast<board*>(context);
        self.guarded([&] { self.on_store(static_cast<uint32_t>(address)); });
    };
    const uc_cb_hookmem_t stray = [](uc_engine*, uc_mem_type, uint64_t address, int, int64_t,
                                     void* self) {
        static_cast<board*>(self)->guarded([&] { stray_access(address); });
    };
    // Both ends of a hook's range are inclusive, hence the -1 in the calls below. The callbacks
    // capture nothing, so that they convert to C function pointers, and get the board as their
    // context.
    const auto hook = [&](int type, auto callback, uint64_t first, uint64_t last) {
        uc_hook unused;
        check(uc_hook_add(cpu_.get(), &unused, type, reinterpret_cast<void*>(callback), this, first,
                          last));
    };

    // The emulator maps by physical address; only these hooks see the window of an access.
    const uint64_t ram_end = KSEG0 + ram_.size();
    constexpr uint32_t uart = KSEG1 + UART_PHYSICAL;
    constexpr int ACCESS = UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE;
    // With 32 MiB, RAM ends at 0x82000000 and the UART starts at 0xB8020000. Loads from RAM need
    // no check, and accesses inside the UART's page are checked by its own callbacks.
    hook(ACCESS, stray, 0, KSEG0 - 1);
    hook(UC_HOOK_MEM_WRITE, store, KSEG0, ram_end - 1);
    hook(ACCESS, stray, ram_end, uart - 1);
    hook(ACCESS, stray, uart + UART_BYTES, UINT32_MAX);

    hook(UC_HOOK_BLOCK, block, 0, UINT32_MAX);
    for (uint32_t offset = 0; offset < std::min(image_size_, WATCHED_BYTES); offset += 4) {
        // The run copy does not exist yet, so the loaded image is scanned and each offset is
        // carried over. A data word that happens to match gets a hook too, which matters only if
        // it is executed.
        const instruction it{word_at(load_address + offset)};
        if (it.is_cache() || it.is_sync() || it.is_ehb() || it.is_mtc0() || it.is_addiu_sp()) {
            hook(UC_HOOK_CODE, single, RUN_COPY + offset, RUN_COPY + offset);
            // Where the image already lies at RUN_COPY, a second hook at the same address would
            // record each instruction twice.
            if (load_address != RUN_COPY) {
                hook(UC_HOOK_CODE, single, load_address + offset, load_address + offset);
            }
        }
    }
}

// ---- Running ----

bool board::run_to(uint32_t address, uint64_t budget) {
    const uint64_t limit = instructions_ + budget;
    run_ = {address, instructions_, limit};
    // The zeros set no time limit and no instruction count: it is on_block or a fault that stops
    // the emulator.
    const uc_err error = uc_emu_start(cpu_.get(), pc_, 0, 0, 0);
    // Cleared before anything is thrown, so that on_block ignores a later read_cp0 even on a
    // faulted board.
    run_.reset();
    if (fault_) {
        std::rethrow_exception(fault_);
    }
    if (error != UC_ERR_OK) {
        throw std::runtime_error("the board crashed near " + hex(pc_) + ": " + uc_strerror(error));
    }
    // The stop itself does not say why it came, so pc_ tells: the goal, a halt loop, or else a
    // spent budget. pc_ is the start of the last block, hence "near" in the messages.
    if (pc_ != address && !is_halt(pc_)) {
        throw std::runtime_error("the budget of " + std::to_string(budget) +
                                 " instructions is spent, and the board still runs near " +
                                 hex(pc_));
    }
    return pc_ == address;
}

// The work follows the kernel's size, not the payload's: a likely bit takes next to no room, but as
// long to decode as any other. The dearest bytes are those of a far two-byte match, at about 260
// instructions each. The constant pays for the widest table and the messages.
bool board::run_to_kernel(size_t kernel_size) {
    return run_to(KERNEL_ENTRY,
                  uint64_t{1000} * kernel_size + uint64_t{10} * image_size_ + 20'000'000);
}

bool board::halts_within(uint64_t budget) {
    return !run_to(KERNEL_ENTRY, budget);
}

void board::on_block(uint32_t address, uint32_t size) {
    // read_cp0 also runs a block, outside run_to. It must neither move pc_ nor count as an
    // instruction of the loader.
    if (!run_) {
        return;
    }
    // pc_ still holds the previous block here, so a halt is recognised when its loop comes round a
    // second time.
    const bool halted = address == pc_ && is_halt(address);
    pc_ = address;
    require_fetchable(address, size);
    // The kernel's entry is also the loader's, so a run's first block never counts as its goal.
    const bool arrived = address == run_->goal && instructions_ != run_->first_instruction;
    // Checked between blocks, so a run may exceed its limit by part of a block. The block that
    // stops it is not counted; the next run starts with that block and counts it then.
    if (arrived || halted || instructions_ >= run_->limit) {
        uc_emu_stop(cpu_.get());
    } else {
        instructions_ += size / 4;
    }
}

// The hook comes before the instruction executes, so the registers still hold its operands. The
// count of bytes sent places each trace entry among the console messages.
void board::on_instruction(uint32_t address) {
    const instruction it{word_at(address)};
    const size_t sent = uart_.wire().size();
    if (it.is_cache()) {
        const uint32_t target = read_register(it.rs()) + it.immediate();
        trace_.push_back({control_instruction::CACHE, it.rt(), target, sent});
        on_cache_operation(it.rt(), target);
    } else if (it.is_mtc0()) {
        trace_.push_back({control_instruction::MTC0, it.rd(), read_register(it.rt()), sent});
        cp0_unwritten_.erase(it.rd());
    } else if (it.is_sync() || it.is_ehb()) {
        trace_.push_back(
            {it.is_sync() ? control_instruction::SYNC : control_instruction::EHB, 0, 0, sent});
        // Startup has two ehb. At the first, Config, Count and Compare are still unwritten; the
        // second finds the set empty, and from then on stores are allowed.
        set_up_ = set_up_ || (it.is_ehb() && cp0_unwritten_.empty());
    } else if (it.is_addiu_sp()) {
        lowest_sp_ = std::min(lowest_sp_, read_register(SP) + it.immediate());
    }
}

void board::on_store(uint32_t address) {
    if (!set_up_) {
        throw std::runtime_error("a store to " + hex(address) + " before the processor is set up");
    }
    // An aligned store lies within one line. Whatever state that line had reached, it must go
    // through both cache operations again.
    lines_[line_of(address)] = line_state::STORED;
}

// Moves a line one step from STORED through WRITTEN_BACK to FETCHABLE. The order counts: an
// invalidate before the write-back leaves the line STORED, as the instruction cache could refill
// from stale memory.
void board::on_cache_operation(uint32_t operation, uint32_t address) {
    if (!is_ram(address)) {
        return;
    }
    line_state& line = lines_[line_of(address)];
    if (operation == HIT_WRITEBACK_INV_D && line == line_state::STORED) {
        line = line_state::WRITTEN_BACK;
    } else if (operation == HIT_INVALIDATE_I && line == line_state::WRITTEN_BACK) {
        line = line_state::FETCHABLE;
    }
}

void board::require_fetchable(uint32_t address, uint32_t size) const {
    // Starts at the line that holds the first byte. A block of 16 bytes at 0x80060018 touches two
    // lines, 0x80060000 and 0x80060020.
    for (uint32_t at = address / LINE_BYTES * LINE_BYTES; at < address + size; at += LINE_BYTES) {
        if (!is_ram(at)) {
            stray_access(at);
        }
        if (lines_[line_of(at)] != line_state::FETCHABLE) {
            throw std::runtime_error("the code at " + hex(at) + " was stored and not synced since");
        }
    }
}

void board::run_firmware_instruction(uint32_t instruction) {
    const uint32_t big_endian = htobe32(instruction);
    check(uc_mem_write(cpu_.get(), FIRMWARE_CODE - KSEG0, &big_endian, 4));
    // The same address gets a new instruction each time. Without this the emulator could run its
    // translation of the previous one.
    check(uc_ctl_remove_cache(cpu_.get(), uint64_t{FIRMWARE_CODE}, uint64_t{FIRMWARE_CODE + 4}));
    check(uc_emu_start(cpu_.get(), FIRMWARE_CODE, FIRMWARE_CODE + 4, 0, 0));
}

// ---- Looking inside ----

register_file board::registers() const {
    register_file file;
    for (uint32_t number = 0; number < file.size(); ++number) {
        file[number] = read_register(number);
    }
    return file;
}

// Runs an mfc0 and restores the register it borrows, but leaves the instruction word in RAM. Take
// a snapshot of RAM after this call, not before.
uint32_t board::read_cp0(cp0 which) {
    const uint32_t saved = read_register(FIRMWARE_REGISTER);
    run_firmware_instruction(MFC0 | FIRMWARE_REGISTER << 16 | which << 11);
    const uint32_t value = read_register(FIRMWARE_REGISTER);
    write_register(FIRMWARE_REGISTER, saved);
    return value;
}

std::vector<uint8_t> board::memory(uint32_t from, uint32_t to) const {
    std::vector<uint8_t> content(to - from);
    check(uc_mem_read(cpu_.get(), from - KSEG0, content.data(), content.size()));
    return content;
}

bool board::is_ram(uint32_t address) const {
    // Addresses below KSEG0 wrap to large values and fail too: 0x7FFFFFFF gives 0xFFFFFFFF. KSEG1
    // gives at least 0x20000000, beyond the 256 MiB that RAM can have.
    return address - KSEG0 < ram_.size();
}

bool board::is_halt(uint32_t address) const {
    return word_at(address) == BRANCH_TO_SELF && word_at(address + 4) == NOP;
}

uint32_t board::word_at(uint32_t address) const {
    return big_endian_word(ram_, address - KSEG0);
}

uint32_t board::read_register(uint32_t number) const {
    uint32_t value = 0;
    check(uc_reg_read(cpu_.get(), UC_MIPS_REG_0 + static_cast<int>(number), &value));
    return value;
}

void board::write_register(uint32_t number, uint32_t value) {
    check(uc_reg_write(cpu_.get(), UC_MIPS_REG_0 + static_cast<int>(number), &value));
}

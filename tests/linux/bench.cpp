// `make bench`: what a boot costs on the emulated board. Fails where a figure passes its budget.

#include <iomanip>
#include <iostream>

#include "image/boot_elf.h"
#include "image/limits.h"
#include "image/link.h"
#include "image/payload.h"
#include "include/memory_map.h"
#include "tests/board/board.h"

namespace {

constexpr uint64_t INSTRUCTIONS_PER_PAYLOAD_BYTE_MAX = 230;
constexpr uint64_t CODE_MAX = 5360;
constexpr uint64_t STACK_MAX = 1024;

std::string ratio(uint64_t amount, uint64_t per) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(1)
         << static_cast<double>(amount) / static_cast<double>(per);
    return text.str();
}

// The width holds for one item only, but the alignment sticks, so it is set anew for each column.
// The caller ends the line.
std::ostream& row(const char* name, const std::string& figure) {
    return std::cout << std::left << std::setw(22) << name << std::right << std::setw(12) << figure;
}

// Compares by multiplication, so that the rounding of the printed ratio cannot hide an excess:
// 230,001 instructions for 1,000 bytes print as 230.0, yet exceed 230 * 1,000. An amount equal to
// the budget passes.
bool within_budget(const char* name, uint64_t amount, uint64_t budget, uint64_t per = 1) {
    const bool within = amount <= budget * per;
    row(name, per == 1 ? with_commas(amount) : ratio(amount, per))
        << "   budget " << with_commas(budget) << (within ? "\n" : ": EXCEEDED\n");
    return within;
}

}  // namespace

int main(int argc, char** argv) try {
    if (argc != 3) {
        std::cerr << "usage: bench TARGET_FOLDER KERNEL\n";
        return 2;
    }
    const bytes kernel = read_file(argv[2]);
    const bytes payload = compress_kernel(kernel);
    const linked_loader loader = link_loader(argv[1], payload);

    board machine(wrap_in_boot_elf(loader.image));
    const uint32_t kernel_end = KERNEL_DEST_ADDR + static_cast<uint32_t>(kernel.size());
    // The figures mean something only for a boot that worked, so the kernel in memory is compared
    // with the file before a row is printed.
    if (!machine.run_to_kernel(kernel.size()) ||
        machine.memory(KERNEL_DEST_ADDR, kernel_end) != kernel) {
        throw std::runtime_error("the kernel was not entered intact");
    }
    const uint64_t instructions = machine.instructions();
    // Depth is measured from this top, the stack pointer after the run with the argument area
    // added back, down to the lowest one seen.
    const uint32_t stack_top = machine.registers()[SP] + STACK_ARGUMENT_AREA;

    row("kernel bytes", with_commas(kernel.size())) << '\n';
    row("payload bytes", with_commas(payload.size())) << '\n';
    row("instructions", with_commas(instructions)) << '\n';
    row("  per kernel byte", ratio(instructions, kernel.size())) << '\n';
    bool within = within_budget("  per payload byte", instructions,
                                INSTRUCTIONS_PER_PAYLOAD_BYTE_MAX, payload.size());
    // Unlike &&, &= does not short-circuit, so the later rows are printed even after a budget is
    // exceeded.
    within &= within_budget("code bytes", loader.code_size, CODE_MAX);
    within &= within_budget("stack bytes", stack_top - machine.lowest_sp(), STACK_MAX);
    return within ? 0 : 1;
} catch (const std::exception& error) {
    std::cerr << "error: " << error.what() << '\n';
    return 1;
}

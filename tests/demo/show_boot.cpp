// `make boot`: runs a boot image on the emulated board and shows the serial console.

#include <cstdio>
#include <iostream>

#include "image/files.h"
#include "include/memory_map.h"
#include "tests/board/board.h"

namespace {

// The demo kernel is also run, and must tell the firmware's four words.
void boot(board& machine, const bytes& kernel, bool is_demo) {
    const register_file firmware = machine.registers();
    if (!machine.run_to_kernel(kernel.size())) {
        throw std::runtime_error("the loader has halted; the kernel was not entered");
    }
    const uint32_t kernel_end = KERNEL_DEST_ADDR + static_cast<uint32_t>(kernel.size());
    if (machine.memory(KERNEL_DEST_ADDR, kernel_end) != kernel) {
        throw std::runtime_error("what the loader has unpacked is not the kernel");
    }
    char words[64];
    std::snprintf(words, sizeof words, "a0=%08x a1=%08x a2=%08x a3=%08x\n\r", firmware[A0],
                  firmware[A1], firmware[A2], firmware[A3]);
    if (is_demo && !(machine.halts_within(100'000) && machine.uart().wire().ends_with(words))) {
        throw std::runtime_error("the demo kernel did not report the firmware's a0 to a3");
    }
}

void show_console(const board& machine) {
    std::string text = machine.uart().wire();
    std::erase(text, '\r');
    std::cout << text << std::flush;
}

}  // namespace

int main(int argc, char** argv) try {
    if (argc != 5) {
        std::cerr << "usage: show-boot BOOT_ELF KERNEL RAM_MIB demo|other\n";
        return 2;
    }
    board machine(read_file(argv[1]), static_cast<uint32_t>(std::stoul(argv[3])));
    try {
        boot(machine, read_file(with_home_expanded(argv[2])), std::string(argv[4]) == "demo");
    } catch (...) {
        show_console(machine);
        throw;
    }
    show_console(machine);
    return 0;
} catch (const std::exception& error) {
    std::cerr << "error: " << error.what() << '\n';
    return 1;
}

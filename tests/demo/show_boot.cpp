// `make boot`: runs a boot image on the emulated board and shows the serial console.

#include <algorithm>
#include <iostream>

#include "image/files.h"
#include "tests/board/board.h"

int main(int argc, char** argv) try {
    if (argc != 4) {
        std::cerr << "usage: show-boot BOOT_ELF RAM_MIB KERNEL_INSTRUCTIONS\n";
        return 2;
    }
    board machine(read_file(argv[1]), static_cast<uint32_t>(std::stoul(argv[2])));
    const bool entered = machine.run_to_kernel();
    if (const uint64_t budget = std::stoull(argv[3]); entered && budget != 0) {
        machine.halts_within(budget);
    }

    std::string console = machine.uart().wire();
    std::erase(console, '\r');
    std::cout << console << std::flush;
    if (!entered) {
        throw std::runtime_error("the kernel was not entered");
    }
    return 0;
} catch (const std::exception& error) {
    std::cerr << "error: " << error.what() << '\n';
    return 1;
}

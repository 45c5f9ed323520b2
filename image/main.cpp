// `make image`: turns a raw kernel into the images. Every check comes before the first write.

#include <charconv>
#include <csignal>
#include <iomanip>
#include <iostream>
#include <stdexcept>

#include "image/boot_elf.h"
#include "image/files.h"
#include "image/limits.h"
#include "image/link.h"
#include "image/payload.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* RAW_IMAGE = "loader";
constexpr const char* DEBUG_ELF = "loader.elf";
constexpr const char* BOOT_ELF = "boot.elf";

uint32_t parse_ram_mib(const std::string& text) {
    uint32_t mib = 0;
    const char* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, mib);
    if (error != std::errc{} || stop != end) {
        throw std::runtime_error("RAM_MIB is '" + text +
                                 "'; it must be the board's RAM in MiB, such as 32");
    }
    return mib;
}

// Known before the file is read, for it may be anything.
uint64_t kernel_file_size(const fs::path& path) {
    if (path.empty()) {
        throw std::runtime_error("no kernel is named; use: make image KERNEL=path/to/vmlinux.bin");
    }
    std::error_code error;
    const uint64_t size = fs::file_size(path, error);
    if (error == std::errc::no_such_file_or_directory) {
        throw std::runtime_error(path.string() + " does not exist; KERNEL must name a raw kernel");
    }
    if (error) {
        throw std::system_error(error, "cannot read " + path.string() + " as a file");
    }
    return size;
}

void check_kernel_is_no_output(const fs::path& kernel, const fs::path& out) {
    for (const char* name : {RAW_IMAGE, DEBUG_ELF, BOOT_ELF}) {
        if (would_name(out / name, kernel)) {
            throw std::runtime_error(kernel.string() + " is also the output " +
                                     (out / name).string() +
                                     ", which would be replaced; keep the kernel elsewhere");
        }
    }
}

// The ELF magic is no MIPS32 instruction, so no kernel that could boot starts with it.
void check_kernel_is_no_elf(const fs::path& kernel) {
    const bytes magic{0x7F, 'E', 'L', 'F'};
    if (read_file(kernel, magic.size()) == magic) {
        throw std::runtime_error(kernel.string() + " is an ELF file, not a raw kernel; use: " +
                                 cross_tool("objcopy") + " -O binary vmlinux vmlinux.bin");
    }
}

void report(const char* what, uint64_t size, const std::string& remark) {
    std::cout << "  " << std::left << std::setw(8) << what << std::right << std::setw(11)
              << with_commas(size) << " bytes" << remark << '\n';
}

void make_image(const fs::path& target_folder, const fs::path& kernel_path, const fs::path& out,
                uint32_t ram_mib) {
    if (out.empty()) {
        throw std::runtime_error("OUT is empty; it must name the folder for the images");
    }
    const uint64_t kernel_size = kernel_file_size(kernel_path);
    check_kernel_is_no_output(kernel_path, out);
    check_kernel_is_no_elf(kernel_path);  // before the size, of which most may be debug information
    const uint64_t kernel_room = check_kernel_size(kernel_path, kernel_size);

    const bytes payload = compress_kernel(read_file(kernel_path));
    const linked_loader loader = link_loader(target_folder, payload);
    const uint64_t image_room = check_image_size(loader.image.size(), ram_mib);

    write_all_or_none(out, {{RAW_IMAGE, loader.image},
                            {DEBUG_ELF, loader.elf},
                            {BOOT_ELF, wrap_in_boot_elf(loader.image)}});

    std::cout << "Wrote boot.elf, loader and loader.elf into " << out.string() << '\n';
    report("kernel", kernel_size, ", room for " + with_commas(kernel_room) + " more");
    report("payload", payload.size(),
           ", room for " + with_commas(image_room) + " more with " + std::to_string(ram_mib) +
               " MiB of RAM");
    report("code", loader.code_size, "");
}

}  // namespace

int main(int argc, char** argv) try {
    if (argc != 5) {
        std::cerr << "usage: make-image TARGET_FOLDER KERNEL OUT RAM_MIB\n";
        return 2;
    }
    // A limit on file sizes is to fail the write, not to end this before it has tidied up.
    std::signal(SIGXFSZ, SIG_IGN);
    make_image(argv[1], with_home_expanded(argv[2]), with_home_expanded(argv[3]),
               parse_ram_mib(argv[4]));
    return 0;
} catch (const std::exception& error) {
    std::cerr << "error: " << error.what() << '\n';
    return 1;
}

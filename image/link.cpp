#include "image/link.h"

#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "image/process.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view PAYLOAD_SOURCE = R"(
    .section .payload, "a"
    .incbin "payload.lzma"
)";

void run_tool(const scratch_folder& folder, std::vector<std::string> command) {
    command[0] = cross_tool(command[0]);
    if (command[0].find('/') != std::string::npos) {
        command[0] = fs::absolute(command[0]);  // it runs in another folder
    }
    if (!process(command, folder.path()).succeeded()) {
        throw std::runtime_error(command[0] + " failed");
    }
}

}  // namespace

std::string cross_tool(const std::string& name) {
    const char* prefix = std::getenv("CROSS_COMPILE");
    if (prefix == nullptr) {
        throw std::runtime_error("CROSS_COMPILE is not set; run this through make");
    }
    return prefix + name;
}

linked_loader link_loader(const fs::path& target_folder, const bytes& payload) {
    // The tools work in a folder of their own, so that no path of this run ends up in the output.
    const scratch_folder folder;
    const fs::path target = fs::absolute(target_folder);
    write_file(folder / "payload.lzma", payload);
    write_file(folder / "payload.s", {PAYLOAD_SOURCE.begin(), PAYLOAD_SOURCE.end()});
    run_tool(folder,
             {"as", "-EB", "-msoft-float", "--no-pad-sections", "payload.s", "-o", "payload.o"});
    run_tool(folder, {"ld", "-EB", "--fatal-warnings", "-T", target / "loader.ld", "-o", "elf",
                      "--whole-archive", target / "loader.a", "payload.o"});
    run_tool(folder, {"objcopy", "-O", "binary", "elf", "image"});
    run_tool(folder, {"objcopy", "-O", "binary", "--only-section=.text", "elf", "code"});
    return {read_file(folder / "image"), read_file(folder / "elf"), fs::file_size(folder / "code")};
}

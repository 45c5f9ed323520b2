#pragma once

#include "image/files.h"

struct linked_loader {
    bytes image;  // the raw image: IMAGE_RUN_BASE up to IMAGE_END
    bytes elf;    // the same at its run address, with symbols for a debugger
    size_t code_size;
};

// The command for a tool such as "ld", under the environment's CROSS_COMPILE.
std::string cross_tool(const std::string& name);

// Links loader.a from `target_folder` around a payload, by loader.ld from the same folder.
linked_loader link_loader(const std::filesystem::path& target_folder, const bytes& payload);

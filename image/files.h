// Reading and writing files. Every failure is an exception that names the file and the reason.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

using bytes = std::vector<uint8_t>;

// A path as the user typed it, where a leading "~/", or "~" alone, is the home folder. Not every
// shell expands the tilde of OUT=~/x.
std::filesystem::path with_home_expanded(const std::string& typed);

// Whether `path` would name the existing `file`, by whatever links, once its folders are created.
bool would_name(const std::filesystem::path& path, const std::filesystem::path& file);

bytes read_file(const std::filesystem::path& path, uintmax_t at_most = UINTMAX_MAX);
void write_file(const std::filesystem::path& path, const bytes& content);

// A new, empty folder that goes with this object, whatever it holds by then.
class scratch_folder {
public:
    explicit scratch_folder(
        const std::filesystem::path& parent = std::filesystem::temp_directory_path());
    scratch_folder(const scratch_folder&) = delete;
    scratch_folder& operator=(const scratch_folder&) = delete;
    ~scratch_folder();

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

struct named_file {
    std::string name;
    bytes content;
};

// Puts all the files into the folder, or leaves what it held as it was.
void write_all_or_none(const std::filesystem::path& folder, const std::vector<named_file>& files);

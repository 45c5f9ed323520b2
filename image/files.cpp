#include "image/files.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace {

using open_file = std::unique_ptr<FILE, int (*)(FILE*)>;

[[noreturn]] void fail(const char* action, const fs::path& path, int reason = errno) {
    throw std::system_error(reason, std::generic_category(),
                            std::string("cannot ") + action + " " + path.string());
}

// While it lives, an interrupt waits.
class signals_held {
public:
    signals_held() {
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, &before_);
    }
    signals_held(const signals_held&) = delete;
    signals_held& operator=(const signals_held&) = delete;
    ~signals_held() { sigprocmask(SIG_SETMASK, &before_, nullptr); }

private:
    sigset_t before_{};
};

}  // namespace

fs::path with_home_expanded(const std::string& typed) {
    if (typed != "~" && !typed.starts_with("~/")) {
        return typed;
    }
    const char* const home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') {
        throw std::runtime_error("HOME is not set, so " + typed + " names nothing; write it out");
    }
    return home + typed.substr(1);
}

bool would_name(const fs::path& path, const fs::path& file) {
    std::error_code ignored;  // what cannot be reached cannot be written either
    // Step by step, because ".." can lead out of a folder that is still to come, and into a link.
    fs::path place;
    for (const fs::path& step : fs::absolute(path)) {
        place /= step;
        if (fs::path resolved = fs::weakly_canonical(place, ignored); !resolved.empty()) {
            place = std::move(resolved);
        }
    }
    return fs::equivalent(place, file, ignored);
}

bytes read_file(const fs::path& path, uintmax_t at_most) {
    const open_file file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) {
        fail("read", path);
    }
    bytes content(std::min(fs::file_size(path), at_most));
    if (!content.empty() && std::fread(content.data(), content.size(), 1, file.get()) != 1) {
        fail("read", path, std::ferror(file.get()) ? errno : ENODATA);
    }
    return content;
}

void write_file(const fs::path& path, const bytes& content) {
    const open_file file(std::fopen(path.c_str(), "wb"), std::fclose);
    // Some file systems tell of a full disk only when the bytes must reach it.
    if (!file ||
        (!content.empty() && std::fwrite(content.data(), content.size(), 1, file.get()) != 1) ||
        std::fflush(file.get()) != 0 || fsync(fileno(file.get())) != 0) {
        fail("write", path);
    }
}

scratch_folder::scratch_folder(const fs::path& parent) {
    std::string name = fs::absolute(parent / ".quarvel-XXXXXX");
    if (mkdtemp(name.data()) == nullptr) {
        fail("write in", parent);
    }
    path_ = name;
}

scratch_folder::~scratch_folder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

void write_all_or_none(const fs::path& folder, const std::vector<named_file>& files) {
    if (std::error_code error; !fs::create_directories(folder, error) && error) {
        fail("create the folder", folder, error.value());
    }

    const signals_held until_done;

    // Written beside their places first, so that only renames remain.
    const scratch_folder staging(folder);
    for (const auto& [name, content] : files) {
        if (fs::is_directory(folder / name)) {
            fail("write", folder / name, EISDIR);
        }
        write_file(staging / name, content);
    }

    std::vector<std::pair<fs::path, fs::path>> moves;
    for (const named_file& file : files) {
        if (fs::exists(fs::symlink_status(folder / file.name))) {
            moves.emplace_back(folder / file.name, staging / (file.name + ".old"));
        }
        moves.emplace_back(staging / file.name, folder / file.name);
    }
    for (size_t done = 0; done < moves.size(); ++done) {
        if (std::rename(moves[done].first.c_str(), moves[done].second.c_str()) != 0) {
            const int reason = errno;
            while (done-- > 0) {
                std::rename(moves[done].second.c_str(), moves[done].first.c_str());
            }
            fail("replace the images in", folder, reason);
        }
    }
}

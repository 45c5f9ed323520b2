#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

// Another program, started without a shell so that an argument is never more than an argument.
// It is killed if it still runs when this object goes.
class process {
public:
    // Throws if the program cannot be started.
    explicit process(std::vector<std::string> command, const std::filesystem::path& folder = ".");
    process(const process&) = delete;
    process& operator=(const process&) = delete;
    ~process();

    // Waits for its end.
    [[nodiscard]] bool succeeded();

private:
    pid_t id_ = 0;
};

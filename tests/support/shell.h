/*
 * Runs a command line in the shell and collects what it prints, and quotes text so that the shell
 * takes it as one word.
 */
#pragma once

#include <cstdio>
#include <string>

struct shell_result {
    bool succeeded;
    std::string output;  // standard output and standard error
};

inline shell_result shell(const std::string& command) {
    shell_result result{};
    // The leading exec redirects standard error for the whole command line, not just for its last
    // command.
    if (FILE* pipe = popen(("exec 2>&1; " + command).c_str(), "r")) {
        for (int byte; (byte = std::fgetc(pipe)) != EOF;) {
            result.output += static_cast<char>(byte);
        }
        result.succeeded = pclose(pipe) == 0;
    }
    return result;
}

inline std::string shell_word(const std::string& text) {
    std::string word = "'";
    for (const char byte : text) {
        // A quote cannot stand inside single quotes: it's becomes 'it'\''s'.
        word += byte == '\'' ? std::string("'\\''") : std::string(1, byte);
    }
    return word + "'";
}

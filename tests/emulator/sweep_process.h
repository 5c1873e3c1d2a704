// Runs the `tindral` executable the way a user does, for the sweep's tests: arguments quoted
// for the shell, standard output and standard error kept apart, the exit status.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace emulator {

struct TindralRun {
    int status;
    std::string output;  // standard output
    std::string errors;  // standard error
};

inline std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// `arguments` are already quoted; standard error goes through `scratch`.
inline TindralRun runTindral(const std::string& arguments, const std::filesystem::path& scratch) {
    const std::filesystem::path errors = scratch / "stderr.txt";
    const std::string command = shellQuoted(TINDRAL_EXECUTABLE) + " " + arguments + " 2>" +
                                shellQuoted(errors.string()) + " </dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return {-1, "", "popen failed"};
    std::string output;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    const int status = pclose(pipe);
    std::ostringstream text;
    text << std::ifstream(errors).rdbuf();
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output, text.str()};
}

}  // namespace emulator

// Running the tindral executable as a user does, for the tests whose runs end the process (power
// cuts, programs that exit by themselves) or need a second process (the lock).
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace emulator {

struct Finished {
    int status;
    std::string output;  // standard output and standard error
};

inline std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs tindral with `arguments` (already quoted for the shell) and `input` on standard input;
// `separateErrors` keeps standard error out of the output.
inline Finished runTindral(const std::string& arguments, const std::string& input,
                           const std::filesystem::path& workFolder, bool separateErrors = false) {
    const std::filesystem::path inputFile = workFolder / "stdin.txt";
    std::ofstream(inputFile) << input;
    const std::string command = shellQuoted(TINDRAL_EXECUTABLE) + " " + arguments + " < " +
                                shellQuoted(inputFile.string()) +
                                (separateErrors ? " 2>/dev/null" : " 2>&1");
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return {-1, "popen failed"};
    std::string output;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

}  // namespace emulator

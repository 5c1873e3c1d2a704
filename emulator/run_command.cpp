// `tindral run`: reads the script and runs it (emulator.h).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "emulator.h"
#include "interrupts.h"
#include "subcommands.h"
#include "window_front_end.h"

namespace emulator {
namespace {

// A directory is no script, though an ifstream opens one; a pipe is (`--script <(...)`).
bool readScript(const std::string& name, std::string& text) {
    std::ostringstream content;
    if (name == "-") {
        content << std::cin.rdbuf();
    } else {
        std::error_code failed;
        if (std::filesystem::is_directory(name, failed)) return false;
        std::ifstream file(name, std::ios::binary);
        if (!file) return false;
        content << file.rdbuf();
        if (file.bad()) return false;
    }
    text = content.str();
    return true;
}

}  // namespace

int runCommand(std::span<const std::string> arguments) {
    RunCommandLine line;
    try {
        line = parseRunCommandLine(arguments);
    } catch (const UsageError& error) {
        std::cerr << "tindral: " << error.what() << "\nTry 'tindral --help'.\n";
        return kExitUsage;
    }
    if (line.helpRequested) {
        std::cout << runUsageText();
        return kExitOk;
    }
    // In the window a signal is a close, which the window's library delivers.
    if (!line.options.window) catchInterrupts();
    std::string script;
    if (!line.options.script.empty() && !readScript(line.options.script, script)) {
        std::cerr << "tindral: cannot read the script " << line.options.script << '\n';
        return kExitUsage;
    }
    const std::string scriptName =
        line.options.script == "-" ? "standard input" : line.options.script;
    const RunOutcome outcome =
        line.options.window ? runInWindow(line.options, scriptName, script, std::cout, std::cerr)
                            : runEmulator(line.options, scriptName, script, std::cout, std::cerr);
    if (outcome.programStillRunning) {
        std::cout.flush();
        std::cerr.flush();
        std::fflush(nullptr);
        std::_Exit(outcome.status);
    }
    return outcome.status;
}

}  // namespace emulator

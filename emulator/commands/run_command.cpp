// `tindral run`: reads the script and runs it (program/scripted_run.h).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "program/scripted_run.h"
#include "commands/subcommand_entry.h"
#include "commands/subcommands.h"
#include "device/interrupts.h"
#include "window/window_front_end.h"

namespace emulator {
namespace {

// A directory is no script, though an ifstream opens one; a pipe is (`--script <(...)`).
bool readScript(const std::string& name, std::string& text) {
    // An empty script is not an error: the text comes back empty and the result is true. On a
    // false result `text` is left as it was.
    std::ostringstream content;
    if (name == "-") {
        content << std::cin.rdbuf();
    } else {
        std::error_code failed;
        // The error_code overload reports failure without throwing, so a path that does not exist
        // counts as no directory here and is refused by the open test below.
        if (std::filesystem::is_directory(name, failed)) return false;
        std::ifstream file(name, std::ios::binary);
        if (!file) return false;
        content << file.rdbuf();
        if (file.bad()) return false;
    }
    text = content.str();
    return true;
}

int run(const RunOptions& options) {
    // In the window a signal is a close, which the window's library delivers.
    if (!options.window) catchInterrupts();
    std::string script;
    // With no script named, nothing is read and the run starts with an empty script text.
    if (!options.script.empty() && !readScript(options.script, script)) {
        std::cerr << "tindral: cannot read the script " << options.script << '\n';
        return kExitUsage;
    }
    const std::string scriptName = options.script == "-" ? "standard input" : options.script;
    const RunOutcome outcome = options.window
                                   ? runInWindow(options, scriptName, script, std::cout, std::cerr)
                                   : runEmulator(options, scriptName, script, std::cout, std::cerr);
    // _Exit ends the process without destructors or atexit handlers, which could otherwise pull
    // objects away from a program that has not finished. It flushes nothing either, so the C++
    // streams and every open C output stream are flushed by hand first.
    if (outcome.programStillRunning) {
        std::cout.flush();
        std::cerr.flush();
        std::fflush(nullptr);
        std::_Exit(outcome.status);
    }
    return outcome.status;
}

}  // namespace

int runCommand(std::span<const std::string> arguments) {
    // Both lambdas hold `line` by reference: parsing fills it and the run reads it, which works
    // because enterSubcommand calls them in that order and returns before `line` goes away.
    RunCommandLine line;
    return enterSubcommand({"", runUsageText,
                            [&](std::span<const std::string> given) {
                                line = parseRunCommandLine(given);
                                return line.helpRequested;
                            },
                            [&] { return run(line.options); }},
                           arguments);
}

}  // namespace emulator

// The `tindral` host executable: runs the boot-picture updater on an emulated device.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "emulator.h"
#include "options.h"
#include "window_front_end.h"

namespace {

bool readScript(const std::string& name, std::string& text) {
    std::ostringstream content;
    if (name == "-") {
        content << std::cin.rdbuf();
    } else {
        std::ifstream file(name, std::ios::binary);
        if (!file) return false;
        content << file.rdbuf();
    }
    text = content.str();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    emulator::CommandLine line;
    try {
        line = emulator::parseCommandLine(arguments);
    } catch (const emulator::UsageError& error) {
        std::cerr << "tindral: " << error.what() << "\nTry 'tindral --help'.\n";
        return emulator::kExitUsage;
    }
    if (line.helpRequested) {
        std::cout << emulator::usageText();
        return 0;
    }

    std::string script;
    if (!line.options.script.empty() && !readScript(line.options.script, script)) {
        std::cerr << "tindral: cannot read the script " << line.options.script << '\n';
        return emulator::kExitUsage;
    }
    const std::string scriptName =
        line.options.script == "-" ? "standard input" : line.options.script;
    const emulator::RunOutcome outcome =
        line.options.window ? emulator::runInWindow(line.options, scriptName, script, std::cerr)
                            : emulator::runEmulator(line.options, scriptName, script, std::cerr);
    if (outcome.programStillRunning) {
        std::cerr.flush();
        std::fflush(nullptr);
        std::_Exit(outcome.status);
    }
    return outcome.status;
}

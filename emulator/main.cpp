// The `tindral` host executable: runs the boot-picture updater on an emulated device.
#include <string>
#include <vector>

#include "commands/subcommands.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return emulator::runTindral(arguments);
}

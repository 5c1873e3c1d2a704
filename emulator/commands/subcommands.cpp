/*
 * Turns the command line's first word into a call. One table drives both the lookup in runTindral
 * and the list in overviewText, so an entry added there can be run and shows up in the help. Help,
 * version and subcommand names are tried in turn before an option-like first word is handed to
 * run.
 */
#include "commands/subcommands.h"

#include <array>
#include <iostream>

#include "device/device_session.h"
#include "options/options.h"
#include "commands/boot_command.h"
#include "commands/nand_command.h"
#include "commands/sweep_command.h"
#include "commands/update_command.h"

namespace emulator {
namespace {

// The order here is the order of the help text; the array's size is deduced from the entries.
constexpr std::array kSubcommands{
    Subcommand{"run", "run the program, driven by a script", runCommand},
    Subcommand{"update", "update the boot picture with a host picture file", updateCommand},
    Subcommand{"boot", "save the screen the device shows while it boots", bootCommand},
    Subcommand{"nand", "what the flash holds (info, export-picture); raw dumps (export, import)",
               nandCommand},
    Subcommand{"sweep", "cut power at every step of an update and check the way back",
               sweepCommand},
};

}  // namespace

std::string overviewText() {
    std::string text =
        "Usage: tindral SUBCOMMAND [options]\n"
        "       tindral --script FILE|- [options]   (the same as tindral run)\n"
        "Runs the boot-picture updater on an emulated LPC32x0 Windows CE device whose NAND\n"
        "flash and files live in a host folder.\n"
        "\n"
        "Subcommands:\n";
    for (const Subcommand& command : kSubcommands) {
        std::string name(command.name);
        // Pads the name to a 16-character column: "run" gets 13 spaces. A name of 15 or more
        // characters still keeps two spaces before its summary.
        name.resize(std::max<std::size_t>(name.size() + 2, 16), ' ');
        text += "  " + name + std::string(command.summary) + "\n";
    }
    text +=
        "\n"
        "  -h, --help             this text; 'tindral SUBCOMMAND --help' for a subcommand's\n"
        "  --version              the version\n"
        "\n"
        "Exit status: 0 ok; 1 the device cannot be set up; 2 bad command line; 3 a script\n"
        "step does not fit; 4 the update failed; 5 power was cut.\n"
        "\n" +
        runUsageText();
    return text;
}

int runTindral(std::span<const std::string> arguments) {
    if (arguments.empty()) {
        std::cerr << "tindral: a subcommand is needed\n" << overviewText();
        return kExitUsage;
    }
    const std::string& first = arguments.front();
    if (first == "-h" || first == "--help") {
        std::cout << overviewText();
        return kExitOk;
    }
    if (first == "--version") {
        std::cout << kVersion << '\n';
        return kExitOk;
    }
    // The subcommand gets the arguments after its name, an empty span when there are none.
    for (const Subcommand& command : kSubcommands)
        if (command.name == first) return command.run(arguments.subspan(1));
    // Here the first word is itself an option of run, so all arguments are passed on, not the rest
    // as above. This test has to stay below those for --help and --version, which also start with
    // a dash.
    if (first.starts_with("-")) return runCommand(arguments);
    std::cerr << "tindral: unknown subcommand '" << first << "'\nTry 'tindral --help'.\n";
    return kExitUsage;
}

}  // namespace emulator

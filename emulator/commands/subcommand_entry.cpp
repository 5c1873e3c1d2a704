/*
 * Takes a subcommand from its raw arguments to an exit status: parse comes first, then either
 * usage or run, so run can rely on whatever parse stored.
 */
#include "commands/subcommand_entry.h"

#include <iostream>

#include "options/exit_status.h"
#include "options/usage_error.h"

namespace emulator {

int enterSubcommand(const SubcommandEntry& entry, std::span<const std::string> arguments) {
    const std::string command =
        entry.name.empty() ? std::string("tindral") : "tindral " + std::string(entry.name);
    bool help = false;
    // Only parsing is guarded; a UsageError thrown by run would pass on to the caller.
    try {
        help = entry.parse(arguments);
    } catch (const UsageError& error) {
        std::cerr << command << ": " << error.what() << "\nTry '" << command << " --help'.\n";
        return kExitUsage;
    }
    if (help) {
        std::cout << entry.usage();
        return kExitOk;
    }
    return entry.run();
}

}  // namespace emulator

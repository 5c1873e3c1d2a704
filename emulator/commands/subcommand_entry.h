// What every subcommand's entry does alike: its command line is read (a mistake is reported as
// "tindral NAME: MESSAGE" with a pointer to its help, status 2), --help prints its usage
// (status 0), and otherwise it runs and its status is returned.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace emulator {

struct SubcommandEntry {
    // "update"; empty for `run`, whose command line is also tindral's own.
    std::string_view name;
    std::string (*usage)();
    // Reads the arguments after the name; true when --help was asked for. Throws UsageError.
    std::function<bool(std::span<const std::string>)> parse;
    std::function<int()> run;
};

int enterSubcommand(const SubcommandEntry& entry, std::span<const std::string> arguments);

}  // namespace emulator

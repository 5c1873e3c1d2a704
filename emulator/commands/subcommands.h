// The tindral command line's first word: which subcommand runs. Each subcommand is one entry of
// the table in subcommands.cpp, a name, a line for the overview and a function that takes the
// arguments after the name and returns the exit status; adding one is adding its entry.
// Without a subcommand the arguments are those of `run` (the older form
// "tindral --device DIR --script FILE").
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace emulator {

inline constexpr const char* kVersion = "tindral 1.1";

struct Subcommand {
    std::string_view name;
    std::string_view summary;
    int (*run)(std::span<const std::string> arguments);
};

// `arguments` without the program name; returns the exit status.
int runTindral(std::span<const std::string> arguments);
std::string overviewText();

// `tindral run`.
int runCommand(std::span<const std::string> arguments);

}  // namespace emulator

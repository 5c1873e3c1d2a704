// Reading a subcommand's arguments: long options ("--name VALUE" or "--name=VALUE"), the few
// single-letter switches the tool knows ("-h", "-q", "-v"), and positional arguments, in any
// order, until "--" ends the options. Every mistake throws UsageError with a message that names the
// argument.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "options/usage_error.h"

namespace emulator {

class ArgumentReader {
  public:
    explicit ArgumentReader(std::span<const std::string> arguments) : arguments_(arguments) {}

    // True when every argument is read; an argument "--" (itself skipped) ends the options, so
    // that every later one is positional, even one that starts with '-'.
    bool done();
    // True when the next argument is an option ("--name", "-x"); "-" alone is positional.
    bool nextIsOption() const;
    // The next option's name ("--name" or "-x"); a value given as "--name=value" is kept for
    // value().
    std::string_view option();
    // The value of the option just read.
    std::string value(std::string_view option);
    // Throws when the option just read was given a value.
    void noValue(std::string_view option) const;
    // The next argument, which is not an option.
    std::string positional();

  private:
    std::span<const std::string> arguments_;
    std::size_t next_ = 0;
    std::optional<std::string_view> inlineValue_;
    bool optionsEnded_ = false;
};

// Whole numbers within [low, high]; nothing for anything else (signs, blanks, trailing text).
std::optional<long long> parseWholeNumber(std::string_view text, long long low, long long high);

}  // namespace emulator

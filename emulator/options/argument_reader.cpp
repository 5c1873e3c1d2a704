/*
 * Walks a subcommand's arguments with one cursor, next_, that only moves forward. The caller asks
 * done() first, then nextIsOption() to choose between option() and positional(); value() or
 * noValue() then settles the option just read.
 */
#include "options/argument_reader.h"

#include <charconv>

namespace emulator {

bool ArgumentReader::done() {
    // Only the first "--" is skipped; a second one is an ordinary positional argument.
    if (!optionsEnded_ && next_ < arguments_.size() && arguments_[next_] == "--") {
        optionsEnded_ = true;
        ++next_;
    }
    return next_ >= arguments_.size();
}

bool ArgumentReader::nextIsOption() const {
    // Needs an unread argument, so done() must have returned false just before.
    const std::string& argument = arguments_[next_];
    return !optionsEnded_ && argument.size() > 1 && argument.front() == '-';
}

std::string_view ArgumentReader::option() {
    std::string_view argument = arguments_[next_++];
    inlineValue_.reset();
    if (argument.starts_with("--")) {
        if (const std::size_t equals = argument.find('='); equals != std::string_view::npos) {
            inlineValue_ = argument.substr(equals + 1);
            argument = argument.substr(0, equals);
        }
        return argument;
    }
    // Exactly one letter may follow a single dash: "-qv" and "-q=1" are refused.
    if (argument.size() == 2 && argument.front() == '-') return argument;
    throw UsageError("unexpected argument '" + std::string(argument) + "'");
}

std::string ArgumentReader::value(std::string_view option) {
    if (inlineValue_) return std::string(*inlineValue_);
    // Tests the cursor instead of calling done(), which would swallow a "--" meant as the value.
    if (next_ >= arguments_.size()) throw UsageError(std::string(option) + " needs a value");
    return arguments_[next_++];
}

void ArgumentReader::noValue(std::string_view option) const {
    if (inlineValue_) throw UsageError(std::string(option) + " takes no value");
}

std::string ArgumentReader::positional() { return arguments_[next_++]; }

std::optional<long long> parseWholeNumber(std::string_view text, long long low, long long high) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The test for '-' also refuses "-0", which the range alone would let through.
    if (text.empty() || text.front() == '-' || error != std::errc() ||
        end != text.data() + text.size() || value < low || value > high)
        return {};
    return value;
}

}  // namespace emulator

/*
 * Turns the script text into a list of steps, each holding its line number and a typed action.
 * parseScript cuts the text into lines, drops blank and '#' lines, and splits the rest into a
 * command word and its trimmed arguments. A LineParser per line picks the action by the command
 * word and checks the arguments in the form that command needs. The first problem leaves as a
 * ScriptError carrying the line, so the caller gets either the complete list or none.
 */
#include "program/script.h"

#include <charconv>
#include <optional>

namespace emulator {
namespace {

// The carriage return counts as a blank, so a script with CRLF line ends parses like one with LF
// only.
constexpr std::string_view kBlanks = " \t\r";
// A command id travels in the low 16 bits of WM_COMMAND's wParam, so a larger one would be cut
// off.
constexpr int kMaxCommandId = 0xFFFF;

// The result is a view into the caller's text, not a copy. For "  tap 1 2\r", first is 2 and the
// last non-blank is at 8, so 7 characters remain.
std::string_view trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// Accepts a decimal number only if it fills the whole text: "-5" gives -5, while "12x" stops
// early, "+5" is no number to from_chars and a value beyond int reports an error. All of these
// give no value.
std::optional<int> parseInteger(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return {};
    return value;
}

// Splits the arguments at blanks.
std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> result;
    while (!(text = trim(text)).empty()) {
        // Without a further blank, find_first_of gives npos; the minimum turns that into the rest
        // of the text, so the last word is taken whole and the loop ends.
        const std::size_t end = std::min(text.find_first_of(kBlanks), text.size());
        result.push_back(text.substr(0, end));
        text.remove_prefix(end);
    }
    return result;
}

// Parses one command line. It holds views into the script text, so it must not outlive that text;
// steps with text copy it into their own strings.
class LineParser {
  public:
    LineParser(int line, std::string_view command, std::string_view arguments)
        : line_(line), command_(command), arguments_(arguments) {}

    StepAction parse() const {
        if (command_ == "down") return stylus(StylusAction::down);
        if (command_ == "move") return stylus(StylusAction::move);
        if (command_ == "up") return stylus(StylusAction::up);
        if (command_ == "tap") return stylus(StylusAction::tap);
        if (command_ == "type") return TypeStep{text("the text to type")};
        if (command_ == "clear") return none(ClearStep{});
        if (command_ == "key")
            return choice<KeyStep>({{"enter", {KeyName::enter}},
                                    {"esc", {KeyName::escape}},
                                    {"backspace", {KeyName::backspace}},
                                    {"tab", {KeyName::tab}},
                                    {"up", {KeyName::up}},
                                    {"down", {KeyName::down}},
                                    {"left", {KeyName::left}},
                                    {"right", {KeyName::right}},
                                    {"home", {KeyName::home}},
                                    {"end", {KeyName::end}},
                                    {"delete", {KeyName::del}},
                                    {"shift+left", {KeyName::left, true}},
                                    {"shift+right", {KeyName::right, true}},
                                    {"shift+home", {KeyName::home, true}},
                                    {"shift+end", {KeyName::end, true}}});
        if (command_ == "caption-ok") return none(CaptionOkStep{});
        if (command_ == "command") return CommandStep{commandId()};
        if (command_ == "expect-message")
            return ExpectMessageStep{text("a part of the message text")};
        if (command_ == "answer")
            return AnswerStep{choice<Answer>({{"ok", Answer::ok}, {"cancel", Answer::cancel}})};
        if (command_ == "choose") return ChooseFileStep{text("a file name")};
        if (command_ == "cancel-file-dialog") return none(CancelFileDialogStep{});
        if (command_ == "wait-idle") return none(WaitIdleStep{});
        if (command_ == "screenshot") return ScreenshotStep{text("a PNG file name")};
        if (command_ == "expect-exit") return ExpectExitStep{integers(1, "an exit code").front()};
        throw ScriptError(line_, "unknown command '" + std::string(command_) + "'");
    }

  private:
    // Being noreturn lets choice() end in a call to it without returning a value.
    [[noreturn]] void fail(const std::string& problem) const {
        throw ScriptError(line_, std::string(command_) + ": " + problem);
    }

    template <typename Step>
    Step none(Step step) const {
        if (!arguments_.empty()) fail("takes no arguments");
        return step;
    }

    std::string text(const char* what) const {
        if (arguments_.empty()) fail(std::string("needs ") + what);
        return std::string(arguments_);
    }

    // The count must match exactly: "tap 10" and "tap 10 20 30" both fail, as stylus() asks for 2.
    std::vector<int> integers(std::size_t count, const char* what) const {
        const std::vector<std::string_view> parts = words(arguments_);
        if (parts.size() != count) fail(std::string("needs ") + what);
        std::vector<int> values;
        for (std::string_view part : parts) {
            const std::optional<int> value = parseInteger(part);
            if (!value) fail("'" + std::string(part) + "' is not a whole number");
            values.push_back(*value);
        }
        return values;
    }

    StylusStep stylus(StylusAction action) const {
        // Only the lower bound is checked here; the screen's size is checked when the step runs.
        const std::vector<int> point = integers(2, "X and Y");
        if (point[0] < 0 || point[1] < 0) fail("coordinates are never negative");
        return {action, point[0], point[1]};
    }

    int commandId() const {
        const int id = integers(1, "a command id").front();
        if (id < 0 || id > kMaxCommandId) fail("a command id is 0 to 65535");
        return id;
    }

    // Compares the whole argument text with each name, case included, and collects the names
    // passed over for the error. The separator depends on the position: for "answer", index is 1
    // after "ok" and reaches 2, the size, at "cancel", giving "needs ok or cancel". A list of
    // three would read "a, b or c".
    template <typename Value>
    Value choice(std::initializer_list<std::pair<std::string_view, Value>> options) const {
        std::string names;
        std::size_t index = 0;
        for (const auto& [name, value] : options) {
            if (arguments_ == name) return value;
            if (index > 0)
                names += ++index == options.size() ? " or " : ", ";
            else
                ++index;
            names += name;
        }
        fail("needs " + names);
    }

    int line_;
    std::string_view command_;
    std::string_view arguments_;
};

}  // namespace

ScriptError::ScriptError(int line, const std::string& problem)
    : std::runtime_error(line > 0 ? "line " + std::to_string(line) + ": " + problem : problem),
      line_(line) {}

std::vector<ScriptStep> parseScript(std::string_view text) {
    std::vector<ScriptStep> steps;
    int line = 0;
    while (!text.empty()) {
        // Counted before the skip below, so blank and comment lines keep the numbers in step with
        // an editor's.
        ++line;
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view content = trim(text.substr(0, end));
        // Steps over the newline as well. The last line may have none; then end + 1 would pass the
        // end of the text, which remove_prefix does not allow.
        text.remove_prefix(std::min(end + 1, text.size()));
        if (content.empty() || content.front() == '#') continue;
        const std::size_t commandEnd = std::min(content.find_first_of(kBlanks), content.size());
        const LineParser parser(line, content.substr(0, commandEnd),
                                trim(content.substr(commandEnd)));
        steps.push_back({line, parser.parse()});
    }
    return steps;
}

}  // namespace emulator

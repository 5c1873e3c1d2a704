/*
 * Turns the argument list into checked options in one pass: parseCommandLine takes an option name
 * from ArgumentReader, then its value or the assurance that it has none, and small parsers check
 * the value at once. Rules that tie several options together wait until the loop ends, because
 * options may come in any order. The first mistake ends the parse with a UsageError. The chip
 * table feeds the lookup, the error message and the help text, so a chip added there appears in
 * all three.
 */
#include "options.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>

namespace emulator {
namespace {

// The backslash is missing here on purpose of the check: it separates the parts of a device path,
// while '/' is refused.
constexpr std::string_view kForbiddenInPaths = "/:*?\"<>|";

// Folds only A to Z, so the result does not depend on the host's locale. Texts of different length
// are never equal.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

// The whole text must be one number that fits an int: "12x", "+5", an empty text and an
// overflowing number all give nothing. "-5" does parse, so callers must check the range
// themselves.
std::optional<int> parseDecimal(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return {};
    return value;
}

ScreenSize parseScreen(std::string_view text) {
    // "240x320" splits at index 3 into 240 and 320. With no 'x' the width is read from the whole
    // text and the height stays empty, which the check below refuses; "240x320x2" fails because
    // "320x2" is not a number.
    const std::size_t cross = text.find('x');
    const auto width = parseDecimal(text.substr(0, cross));
    const auto height =
        cross == std::string_view::npos ? std::nullopt : parseDecimal(text.substr(cross + 1));
    if (!width || !height || *width < 1 || *height < 1 || *width > kMaxScreenSide ||
        *height > kMaxScreenSide)
        throw UsageError("--screen wants WIDTHxHEIGHT, each 1 to " +
                         std::to_string(kMaxScreenSide) + ", not '" + std::string(text) + "'");
    return {*width, *height};
}

// An absolute device path of a file: "\dir\name.exe", no empty, "." or ".." parts.
void checkProgramPath(std::string_view path) {
    // Always throws, so the code after a call to it can rely on the condition that was tested.
    const auto refuse = [&](const std::string& why) {
        throw UsageError("--program-path '" + std::string(path) + "': " + why);
    };
    // An empty path is a valid choice: it stands for a program that cannot read its own path.
    if (path.empty()) return;
    if (path.front() != '\\') refuse("a device path starts with a backslash");
    // Skips the leading backslash, then walks the parts. In "\a\b" the first part spans index 2
    // minus 1, giving "a"; the search then finds no further backslash, so the end becomes the
    // size, 4, and "b" is the last part. A lone "\" or a trailing backslash yields an empty part
    // and is refused.
    std::size_t start = 1;
    while (true) {
        const std::size_t end = std::min(path.find('\\', start), path.size());
        const std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") refuse("empty, '.' or '..' path part");
        if (end == path.size()) break;
        start = end + 1;
    }
    // The cast keeps UTF-8 bytes from 0x80 up from counting as control characters where char is
    // signed.
    for (char c : path)
        if (kForbiddenInPaths.find(c) != std::string_view::npos ||
            static_cast<unsigned char>(c) < 0x20)
            refuse(std::string("character '") + c + "' is not allowed in a device path");
}

// Quotes the names because they contain blanks, and keeps the order of the table.
std::string chipList() {
    std::string list;
    for (const auto& chip : platform::hw::kSupportedChips) {
        if (!list.empty()) list += ", ";
        list += std::string("\"") + chip.name + "\"";
    }
    return list;
}

// A forward-only cursor over the arguments. It holds views, so the argument strings must outlive
// it. Call option() only while done() is false, then value() or noValue() for that option before
// the next option() call.
class ArgumentReader {
  public:
    explicit ArgumentReader(std::span<const std::string> arguments) : arguments_(arguments) {}

    bool done() const { return next_ >= arguments_.size(); }

    // The next option's name; a value given as "--name=value" is kept for value().
    std::string_view option() {
        std::string_view argument = arguments_[next_++];
        // Drops the value of the previous option, which would otherwise be handed to this one.
        inlineValue_.reset();
        if (!argument.starts_with("--"))
            throw UsageError("unexpected argument '" + std::string(argument) + "'");
        // Splits at the first '=' only, so "--script=a=b" gives the value "a=b". "--script=" gives
        // a value that is present but empty, which differs from having none.
        if (const std::size_t equals = argument.find('='); equals != std::string_view::npos) {
            inlineValue_ = argument.substr(equals + 1);
            argument = argument.substr(0, equals);
        }
        return argument;
    }

    // An inline value wins and leaves the cursor alone. Otherwise the next argument is taken as it
    // stands, even when it starts with "--": "--script --window" names a script "--window".
    std::string value(std::string_view option) {
        if (inlineValue_) return std::string(*inlineValue_);
        if (done()) throw UsageError(std::string(option) + " needs a value");
        return arguments_[next_++];
    }

    // Catches "--window=yes", whose value would otherwise be dropped silently.
    void noValue(std::string_view option) const {
        if (inlineValue_) throw UsageError(std::string(option) + " takes no value");
    }

  private:
    std::span<const std::string> arguments_;
    // Index of the first argument not yet read; it only grows.
    std::size_t next_ = 0;
    std::optional<std::string_view> inlineValue_;
};

}  // namespace

// The result points into the static chip table, so the caller does not own it. Letter case is
// ignored.
const platform::hw::ChipType* findChip(std::string_view name) {
    for (const auto& chip : platform::hw::kSupportedChips)
        if (equalsIgnoringCase(chip.name, name)) return &chip;
    return nullptr;
}

// A repeated option replaces its earlier value, except --process, which adds to the list. The
// reference `options` writes straight into the result.
CommandLine parseCommandLine(std::span<const std::string> arguments) {
    CommandLine line;
    EmulatorOptions& options = line.options;
    bool scriptGiven = false;
    // Needed because the default scale cannot be told from the same number given by the user:
    // "--scale 2" without --window is still refused.
    bool scaleGiven = false;
    ArgumentReader reader(arguments);
    while (!reader.done()) {
        const std::string_view option = reader.option();
        if (option == "--help") {
            reader.noValue(option);
            line.helpRequested = true;
        } else if (option == "--device") {
            options.deviceFolder = reader.value(option);
            // Reached with "--device=" or an empty argument.
            if (options.deviceFolder.empty()) throw UsageError("--device needs a folder");
        } else if (option == "--screen") {
            options.screen = parseScreen(reader.value(option));
        } else if (option == "--program-path") {
            options.programPath = reader.value(option);
            // Checks the stored text at once, so a bad path is reported even if a later
            // --program-path would replace it.
            checkProgramPath(options.programPath);
        } else if (option == "--chip") {
            const std::string name = reader.value(option);
            const platform::hw::ChipType* chip = findChip(name);
            if (chip == nullptr)
                throw UsageError("unknown chip '" + name + "'; the chips are " + chipList());
            options.chip = *chip;
        } else if (option == "--process") {
            options.processes.push_back(reader.value(option));
            if (options.processes.back().empty()) throw UsageError("--process needs a device path");
        } else if (option == "--refuse-open") {
            options.refusedProcess = reader.value(option);
        } else if (option == "--window") {
            reader.noValue(option);
            options.window = true;
        } else if (option == "--scale") {
            const std::string text = reader.value(option);
            const auto scale = parseDecimal(text);
            if (!scale || *scale < 1 || *scale > kMaxWindowScale)
                throw UsageError("--scale wants a whole number from 1 to " +
                                 std::to_string(kMaxWindowScale) + ", not '" + text + "'");
            options.scale = *scale;
            scaleGiven = true;
        } else if (option == "--script") {
            options.script = reader.value(option);
            // An empty file name counts as no script, so it satisfies the requirement below only
            // together with --window.
            scriptGiven = !options.script.empty();
        } else {
            throw UsageError("unknown option '" + std::string(option) + "'");
        }
    }
    // Help skips the checks across options, so "--help" alone is enough. The loop has still read
    // every argument, so an unknown option beside --help throws.
    if (line.helpRequested) return line;
    if (!scriptGiven && !options.window)
        throw UsageError("--script FILE (or - for standard input) is required without --window");
    if (scaleGiven && !options.window) throw UsageError("--scale goes with --window");
    // Compared after the loop so that --refuse-open may stand before its --process. The match is
    // exact, including letter case; an empty refusal means that nothing is refused.
    if (!options.refusedProcess.empty() &&
        std::ranges::find(options.processes, options.refusedProcess) == options.processes.end())
        throw UsageError("--refuse-open '" + options.refusedProcess +
                         "' names none of the --process paths");
    return line;
}

// The chip names and the program path come from their definitions. The other defaults and limits,
// such as 240x320 and 1 to 8, are typed into the text and must be changed together with the
// constants.
std::string usageText() {
    return "Usage: tindral --script FILE|- [options]\n"
           "       tindral --window [--script FILE|-] [--scale N] [options]\n"
           "Runs the boot-picture updater on an emulated device, driven by a script.\n"
           "\n"
           "Options:\n"
           "  --device DIR           the device folder (default ./device); created with a NAND\n"
           "                         image, \\Windows, \\FlashDisk, \\Storage Card and the "
           "program's\n"
           "                         directory with Up.bmp, Down.bmp and logo.bmp when missing\n"
           "  --screen WxH           screen size in pixels (default 240x320)\n"
           "  --program-path PATH    the program's executable on the device (default\n"
           "                         \"" +
           std::string(kDefaultProgramPath) +
           "\"); \"\" gives a program\n"
           "                         that cannot read its own path\n"
           "  --chip NAME            the NAND chip: " +
           chipList() +
           "\n"
           "                         (default \"EC DA\")\n"
           "  --process PATH         a further running process on the device (repeatable)\n"
           "  --refuse-open PATH     the device refuses to open this --process\n"
           "  --script FILE|-        the input script, or - for standard input\n"
           "  --window               shows the device in a window: the mouse is the stylus, the\n"
           "                         keyboard types; with --script the window shows its steps\n"
           "  --scale N              the window's pixels per device pixel, 1 to 8 (default 2)\n"
           "  --help                 this text\n"
           "\n"
           "Script: one command per line; blank lines and lines starting with # are skipped.\n"
           "  down X Y | move X Y | up X Y | tap X Y   the stylus, in screen pixels\n"
           "  type TEXT              types TEXT (the rest of the line) into the focused field\n"
           "  key enter|esc          presses Enter or Esc\n"
           "  caption-ok             taps the OK button in the caption of the active window\n"
           "  command ID             sends command ID to the program's main window\n"
           "  expect-message TEXT    waits for a message box whose text contains TEXT\n"
           "  answer ok|cancel       answers the message box that is shown (or comes next)\n"
           "  choose NAME|PATH       picks file NAME in the file dialog that is shown (or comes\n"
           "                         next), or types the full device path PATH of a file\n"
           "  cancel-file-dialog     cancels that file dialog\n"
           "  wait-idle              waits until the program waits for input\n"
           "  screenshot FILE.png    saves the screen, once the program is idle\n"
           "  expect-exit CODE       waits for the program to end with exit code CODE\n"
           "Every step first waits until the program is idle. After the last step the program\n"
           "must end by itself.\n"
           "\n"
           "Exit status: the program's exit code; 1 when the device cannot be set up; 2 for a\n"
           "bad command line; 3 when the script is malformed or does not fit what the program\n"
           "shows.\n";
}

}  // namespace emulator

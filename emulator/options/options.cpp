/*
 * Turns the words of a command line into filled option structs, and builds the help texts that
 * describe them. parseRunCommandLine walks the arguments, handles the options of `run` itself and
 * passes the others to readSessionOption, which first looks in the group table whether the calling
 * subcommand takes the option and then parses and stores its value. A bad value throws UsageError
 * as soon as it is read. Rules that tie several options together wait until the last argument has
 * been read, because options may come in any order; checkSessionOptions holds those for the shared
 * options.
 */
#include "options/options.h"

#include <algorithm>

namespace emulator {
namespace {

// The backslash is missing here because it separates the parts of a path. Control characters are
// refused by a separate test in checkProgramPath.
constexpr std::string_view kForbiddenInPaths = "/:*?\"<>|";

// Folds only A to Z, so the result does not depend on the host's locale. Texts of different length
// are never equal: "EC D" does not match "EC DA".
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

// An absolute device path of a file: "\dir\name.exe", no empty, "." or ".." parts.
void checkProgramPath(std::string_view path) {
    // Always throws, so the code after each call may rely on the refused condition being false.
    const auto refuse = [&](const std::string& why) {
        throw UsageError("--program-path '" + std::string(path) + "': " + why);
    };
    // Empty is a legal value, the program that cannot read its own path. Returning here also keeps
    // front() from being called on an empty view, which is undefined.
    if (path.empty()) return;
    if (path.front() != '\\') refuse("a device path starts with a backslash");
    // Cuts the path at each backslash after the leading one. "\a\b.exe" gives "a" from positions 1
    // to 2, then "b.exe" from 3 to the end at 8. A trailing backslash, as in "\a\", leaves start
    // equal to the size, so the last part is empty and is refused; a lone "\" fails in the same
    // way.
    std::size_t start = 1;
    while (true) {
        // find gives npos for the last part; min turns that into the path's size, which the test
        // for the end of the loop compares with.
        const std::size_t end = std::min(path.find('\\', start), path.size());
        const std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") refuse("empty, '.' or '..' path part");
        if (end == path.size()) break;
        start = end + 1;
    }
    // The cast to unsigned char matters where char is signed: the bytes of a non-ASCII UTF-8
    // character would be negative there, and so would count as below 0x20 and be refused.
    for (char c : path)
        if (kForbiddenInPaths.find(c) != std::string_view::npos ||
            static_cast<unsigned char>(c) < 0x20)
            refuse(std::string("character '") + c + "' is not allowed in a device path");
}

// Ties one spelling of an option to the group a subcommand must take for it to be accepted.
struct SharedOption {
    std::string_view name;
    OptionGroups group;
};

// An option needs both a row here and a branch in readSessionOption; with either one absent it is
// reported as unknown. Short and long spellings each have their own row, since names are compared
// exactly.
constexpr SharedOption kSharedOptions[] = {
    {"--device", kDeviceOptions},
    {"--chip", kDeviceOptions},
    {"--create", kDeviceOptions},
    {"--screen", kScreenOption},
    {"--program-path", kProgramOptions},
    {"--process", kProgramOptions},
    {"--refuse-open", kProgramOptions},
    {"--timeout", kTimeoutOption},
    {"--fault", kFaultOptions},
    {"--faults", kFaultOptions},
    {"--snapshot", kSnapshotOption},
    {"--log", kLogOptions},
    {"-q", kLogOptions},
    {"--quiet", kLogOptions},
    {"-v", kReportOptions},
    {"--verbose", kReportOptions},
    {"--trace", kReportOptions},
    {"--trace-ops", kReportOptions},
    {"--layout", kLayoutOption},
};

// A shared bit is enough: --log passes when the caller's groups include kLogOptions, whatever
// other bits are set.
bool inGroups(std::string_view option, OptionGroups groups) {
    return std::ranges::any_of(kSharedOptions, [&](const SharedOption& shared) {
        return shared.name == option && (shared.group & groups) != 0;
    });
}

}  // namespace

// The result points at the entry in kSupportedChips itself, so the caller does not own it. nullptr
// is the only sign of an unknown name; chipNamed turns it into an error.
const platform::hw::ChipType* findChip(std::string_view name) {
    for (const auto& chip : platform::hw::kSupportedChips)
        if (equalsIgnoringCase(chip.name, name)) return &chip;
    return nullptr;
}

// Lists the names in table order. Both the error for an unknown chip and the help use it, so a
// chip added to the table appears in both.
std::string chipList() {
    std::string list;
    for (const auto& chip : platform::hw::kSupportedChips) {
        if (!list.empty()) list += ", ";
        list += std::string("\"") + chip.name + "\"";
    }
    return list;
}

// Hands back a copy of the table entry, which the caller may keep or change without touching the
// table.
platform::hw::ChipType chipNamed(std::string_view name) {
    const platform::hw::ChipType* chip = findChip(name);
    if (chip == nullptr)
        throw UsageError("unknown chip '" + std::string(name) + "'; the chips are " + chipList());
    return *chip;
}

// For "320x240" the cross is at 3, giving "320" and "240". Without a cross the height must be
// ruled out explicitly: npos + 1 wraps to 0, so the second substr would yield the whole text and
// "320" would pass as 320x320. Only a lower-case x separates the two numbers.
ScreenSize parseScreen(std::string_view text) {
    const std::size_t cross = text.find('x');
    const auto width = parseWholeNumber(text.substr(0, cross), 1, kMaxScreenSide);
    const auto height = cross == std::string_view::npos
                            ? std::nullopt
                            : parseWholeNumber(text.substr(cross + 1), 1, kMaxScreenSide);
    if (!width || !height)
        throw UsageError("--screen wants WIDTHxHEIGHT, each 1 to " +
                         std::to_string(kMaxScreenSide) + ", not '" + std::string(text) + "'");
    // Both values are limited to kMaxScreenSide, so narrowing them to int loses nothing.
    return {static_cast<int>(*width), static_cast<int>(*height)};
}

// Matches the exact lower-case words, unlike chip names, where case is ignored.
ImageLayout parseLayout(std::string_view text) {
    if (text == "shared") return ImageLayout::shared;
    if (text == "empty") return ImageLayout::empty;
    throw UsageError("--layout wants shared or empty, not '" + std::string(text) + "'");
}

// Options with a single value may be repeated, and the last one wins; --process, --refuse-open,
// --fault and --faults add to what is already there. Several branches store the value before
// checking it, so after a UsageError `options` may hold a refused value and must not be used.
bool readSessionOption(ArgumentReader& reader, std::string_view option, OptionGroups groups,
                       EmulatorOptions& options) {
    // Comes before anything is taken from the reader, so after this false the caller can still
    // treat the option as its own or report it.
    if (!inGroups(option, groups)) return false;
    if (option == "--device") {
        options.deviceFolder = reader.value(option);
        if (options.deviceFolder.empty()) throw UsageError("--device needs a folder");
    } else if (option == "--create") {
        reader.noValue(option);
        options.createDevice = true;
    } else if (option == "--screen") {
        options.screen = parseScreen(reader.value(option));
    } else if (option == "--program-path") {
        options.programPath = reader.value(option);
        checkProgramPath(options.programPath);
    } else if (option == "--chip") {
        options.chip = chipNamed(reader.value(option));
        // Set even when the named chip equals the default, so an explicit --chip "EC DA" can be
        // told apart from no --chip at all.
        options.chipGiven = true;
    } else if (option == "--layout") {
        options.layout = parseLayout(reader.value(option));
    } else if (option == "--process") {
        options.processes.push_back(reader.value(option));
        // Only emptiness is tested; the rules of checkProgramPath are applied to --program-path
        // alone.
        if (options.processes.back().empty()) throw UsageError("--process needs a device path");
    } else if (option == "--refuse-open") {
        // Not compared with the processes yet, because the matching --process may come later on
        // the command line.
        options.refusedProcesses.push_back(reader.value(option));
    } else if (option == "--timeout") {
        const std::string value = reader.value(option);
        const auto seconds = parseWholeNumber(value, 1, kMaxTimeoutSeconds);
        if (!seconds)
            throw UsageError("--timeout wants whole seconds, 1 to " +
                             std::to_string(kMaxTimeoutSeconds) + ", not '" + value + "'");
        options.timeoutSeconds = static_cast<int>(*seconds);
    } else if (option == "--fault") {
        // Single faults and those from files collect in the same DeviceFaults, so the two options
        // can be mixed and repeated.
        addFault(reader.value(option), options.faults);
    } else if (option == "--faults") {
        addFaultFile(reader.value(option), options.faults);
    } else if (option == "--snapshot") {
        reader.noValue(option);
        options.snapshot = true;
    } else if (option == "--log") {
        options.logFile = reader.value(option);
        if (options.logFile.empty()) throw UsageError("--log needs a file");
    } else if (option == "-q" || option == "--quiet") {
        reader.noValue(option);
        options.quiet = true;
    } else if (option == "-v" || option == "--verbose") {
        reader.noValue(option);
        options.verbose = true;
    } else if (option == "--trace") {
        options.traceFile = reader.value(option);
        if (options.traceFile.empty()) throw UsageError("--trace needs a file");
    } else if (option == "--trace-ops") {
        options.operationTraceFile = reader.value(option);
        if (options.operationTraceFile.empty()) throw UsageError("--trace-ops needs a file");
    } else {
        // No present row of kSharedOptions leads here; a row added without a branch would, and its
        // option would then be refused as unknown.
        return false;
    }
    return true;
}

// Call this once, after all arguments have been read. The paths are compared exactly, so a
// difference in case counts as another process. An empty --refuse-open is caught here too, since
// readSessionOption lets no empty --process into the list.
void checkSessionOptions(const EmulatorOptions& options) {
    for (const std::string& refused : options.refusedProcesses)
        if (std::ranges::find(options.processes, refused) == options.processes.end())
            throw UsageError("--refuse-open '" + refused + "' names none of the --process paths");
    // One asks for no debug output and the other for a file of it. Testing at the end catches the
    // pair in either order.
    if (options.quiet && !options.logFile.empty())
        throw UsageError("-q and --log FILE do not go together");
}

// Covers the options of every group, whichever ones a subcommand takes. Chip names, fault forms
// and the default program path come from the data the parser uses; other defaults, such as the
// 240x320 screen and the 10 seconds, are plain text and must be changed together with their
// constants.
std::string sessionOptionsHelp() {
    return "Device options:\n"
           "  --device DIR           the device folder (default ./device), which must exist\n"
           "  --create               make the device folder when missing: a NAND image,\n"
           "                         \\Windows, \\FlashDisk, \\Storage Card and the program's\n"
           "                         directory with Up.bmp, Down.bmp and logo.bmp (run always\n"
           "                         makes a missing one)\n"
           "  --chip NAME            the NAND chip: " +
           chipList() +
           "\n"
           "                         (default: the one the folder records, else \"EC DA\")\n"
           "  --layout shared|empty  what a new NAND image holds: the boot loader, the OS image\n"
           "                         and flash-disk sectors around the erased picture area\n"
           "                         (default), or nothing; an existing image stays as it is\n"
           "  --screen WxH           screen size in pixels (default 240x320)\n"
           "  --program-path PATH    the program's executable on the device (default\n"
           "                         \"" +
           std::string(kDefaultProgramPath) +
           "\"); \"\" gives a program\n"
           "                         that cannot read its own path\n"
           "  --process PATH         a further running process on the device (repeatable)\n"
           "  --refuse-open PATH     the device refuses to open this --process (repeatable)\n"
           "  --timeout SECONDS      how long to wait for the program at each step (default 10)\n"
           "  --fault FAULT          a fault of the board or the device (repeatable):\n" +
           faultFormsHelp("    ") +
           "  --faults FILE          the FAULTs of FILE, one a line\n"
           "  --snapshot             work on a copy-on-write view; the folder stays untouched\n"
           "  --log FILE             the device's debug output to FILE (default: standard error)\n"
           "  -q, --quiet            no device debug output\n"
           "  -v, --verbose          board counters and protocol-checker findings at the end\n"
           "  --trace FILE           every register access and chip command to FILE, with\n"
           "                         the simulated time of each\n"
           "  --trace-ops FILE       one line per chip operation to FILE: start and end in\n"
           "                         simulated time, what, on which page or block, result\n";
}

// Help is only noted inside the loop, so a bad argument before or after --help still throws.
RunCommandLine parseRunCommandLine(std::span<const std::string> arguments) {
    RunCommandLine line;
    RunOptions& options = line.options;
    // `run` makes a missing device folder without being asked, so --create is accepted but changes
    // nothing here.
    options.session.createDevice = true;
    bool scriptGiven = false;
    bool scaleGiven = false;
    ArgumentReader reader(arguments);
    while (!reader.done()) {
        if (!reader.nextIsOption())
            throw UsageError("unexpected argument '" + reader.positional() + "'");
        const std::string_view option = reader.option();
        if (option == "--help" || option == "-h") {
            reader.noValue(option);
            line.helpRequested = true;
        } else if (option == "--script") {
            options.script = reader.value(option);
            // An empty value counts as no script, and clears the flag again if an earlier --script
            // had set it.
            scriptGiven = !options.script.empty();
        } else if (option == "--window") {
            reader.noValue(option);
            options.window = true;
        } else if (option == "--scale") {
            const std::string text = reader.value(option);
            const auto scale = parseWholeNumber(text, 1, kMaxWindowScale);
            if (!scale)
                throw UsageError("--scale wants a whole number from 1 to " +
                                 std::to_string(kMaxWindowScale) + ", not '" + text + "'");
            options.scale = static_cast<int>(*scale);
            scaleGiven = true;
        } else if (!readSessionOption(reader, option, kAllSessionOptions, options.session)) {
            // Neither the names above nor the shared table know the option. kAllSessionOptions is
            // 511, the bits 0 to 8 of all nine groups, so `run` holds no shared option back.
            throw UsageError("unknown option '" + std::string(option) + "'");
        }
    }
    // Returns before the checks across options, so that --help works alone, without --script or
    // --window.
    if (line.helpRequested) return line;
    if (!scriptGiven && !options.window)
        throw UsageError("--script FILE (or - for standard input) is required without --window");
    if (scaleGiven && !options.window) throw UsageError("--scale goes with --window");
    checkSessionOptions(options.session);
    return line;
}

// The scale limit of 8 is written out in this text, so a change of kMaxWindowScale needs one here
// as well.
std::string runUsageText() {
    return "Usage: tindral run --script FILE|- [options]\n"
           "       tindral run --window [--script FILE|-] [--scale N] [options]\n"
           "       tindral --script FILE|- [options]\n"
           "Runs the boot-picture updater on the emulated device, driven by a script or, in a\n"
           "window, by the mouse and the keyboard.\n"
           "\n"
           "  --script FILE|-        the input script, or - for standard input\n"
           "  --window               shows the device in a window: the left mouse button is the\n"
           "                         stylus, the keyboard types; with --script the window shows\n"
           "                         the steps and stays open; F12 saves a screenshot; closing\n"
           "                         asks the program to close, closing again cuts the power\n"
           "  --scale N              the window's pixels per device pixel, 1 to 8 (default 2, or "
           "less\n"
           "                         where the display is too small)\n"
           "  -h, --help             this text\n"
           "\n" +
           sessionOptionsHelp() +
           "\n"
           "Script: one command per line; blank lines and lines starting with # are skipped.\n"
           "  down X Y | move X Y | up X Y | tap X Y   the stylus, in screen pixels\n"
           "  type TEXT              types TEXT (the rest of the line) into the focused field\n"
           "  clear                  empties the focused field\n"
           "  key enter|esc|backspace|tab|up|down      presses that key\n"
           "  caption-ok             taps the OK button in the caption of the active window\n"
           "  command ID             sends command ID to the active window (1001 browse,\n"
           "                         1007 preview, 1002 update, 1003 close)\n"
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
           "Exit status: 0 when every step held; 1 when the device cannot be set up; 2 for a\n"
           "bad command line or an unreadable script; 3 when the script is malformed or does\n"
           "not fit what the program shows; 5 when power was cut. The program's own exit code\n"
           "is printed and checked by expect-exit.\n";
}

}  // namespace emulator

/*
 * Feeds command lines to the run command's parser and checks the options that come out, or the
 * message of the UsageError when one is refused. Most tests go through parse, which covers the
 * whole line, including checks between options such as a refusal that must name a given process.
 * The others drive ArgumentReader directly, the reader that walks the arguments, and
 * readSessionOption, which takes an option from it only if the option's group is declared. The
 * tables hold one row for each refused line and each grouped option.
 */
#include "options/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace emulator {
namespace {

RunCommandLine parse(std::vector<std::string> arguments) { return parseRunCommandLine(arguments); }

// The chip has a default, but chipGiven stays false, so a default EC DA can be told from one that
// the user asked for.
TEST(CommandLineTest, DefaultsNeedOnlyAScript) {
    const RunCommandLine line = parse({"--script", "run.txt"});
    EXPECT_FALSE(line.helpRequested);
    EXPECT_EQ(line.options.session.deviceFolder, "device");
    EXPECT_EQ(line.options.session.screen, (ScreenSize{240, 320}));
    EXPECT_EQ(line.options.session.programPath, "\\Program Files\\Tindral\\Tindral.exe");
    EXPECT_FALSE(line.options.session.chipGiven);
    EXPECT_STREQ(line.options.session.chip.name, "EC DA");
    EXPECT_EQ(line.options.session.timeoutSeconds, 10);
    EXPECT_TRUE(line.options.session.faults.empty());
    EXPECT_FALSE(line.options.session.snapshot);
    EXPECT_EQ(line.options.session.layout, ImageLayout::shared);
    EXPECT_TRUE(line.options.session.processes.empty());
    EXPECT_TRUE(line.options.session.refusedProcesses.empty());
    EXPECT_EQ(line.options.script, "run.txt");
}

// "--" ends the options: what follows is positional even when it starts with '-', and an
// option's value may itself be "--".
TEST(CommandLineTest, DoubleDashEndsTheOptions) {
    // The first "--" is the value of "--log", since value() takes the next argument whatever it
    // looks like. The second ends the options, and the third comes after that end, so it is an
    // ordinary positional argument.
    const std::vector<std::string> arguments{"-q", "--log", "--", "--", "-v", "--", "-"};
    ArgumentReader reader(arguments);
    std::vector<std::string> options;
    std::vector<std::string> positional;
    while (!reader.done()) {
        // This has to be asked before every read, because it decides whether option() or
        // positional() may take the next argument.
        if (!reader.nextIsOption()) {
            positional.push_back(reader.positional());
            continue;
        }
        const std::string option(reader.option());
        options.push_back(option == "--log" ? option + "=" + reader.value(option) : option);
    }
    EXPECT_EQ(options, (std::vector<std::string>{"-q", "--log=--"}));
    EXPECT_EQ(positional, (std::vector<std::string>{"-v", "--", "-"}));
}

// A value may follow "=" or be the next argument, and the two styles mix freely on one line. The
// chip's name is matched without regard to case: "2c aa 90" finds the chip named "2C AA 90". The
// repeated --process options add up in order, and the refused path is one of them, as the parser
// demands.
TEST(CommandLineTest, ReadsEveryOptionInBothSpellings) {
    const RunCommandLine line = parse(
        {"--device=/tmp/dev", "--screen", "320x240", "--program-path", "\\Storage Card\\T.exe",
         "--chip", "2c aa 90", "--process", "\\FlashDisk\\a.exe", "--process=\\FlashDisk\\b.exe",
         "--refuse-open", "\\FlashDisk\\b.exe", "--layout=empty", "--script=-"});
    EXPECT_EQ(line.options.session.deviceFolder, "/tmp/dev");
    EXPECT_EQ(line.options.session.screen, (ScreenSize{320, 240}));
    EXPECT_EQ(line.options.session.programPath, "\\Storage Card\\T.exe");
    EXPECT_STREQ(line.options.session.chip.name, "2C AA 90");
    EXPECT_EQ(line.options.session.processes,
              (std::vector<std::string>{"\\FlashDisk\\a.exe", "\\FlashDisk\\b.exe"}));
    EXPECT_EQ(line.options.session.refusedProcesses,
              (std::vector<std::string>{"\\FlashDisk\\b.exe"}));
    EXPECT_EQ(line.options.session.layout, ImageLayout::empty);
    EXPECT_EQ(line.options.script, "-");
}

TEST(CommandLineTest, RefusalsGivenTwiceAreBothKept) {
    const RunCommandLine line = parse({"--process", "\\FlashDisk\\a.exe", "--process",
                                       "\\FlashDisk\\b.exe", "--refuse-open", "\\FlashDisk\\a.exe",
                                       "--refuse-open", "\\FlashDisk\\b.exe", "--script", "s"});
    EXPECT_EQ(line.options.session.refusedProcesses,
              (std::vector<std::string>{"\\FlashDisk\\a.exe", "\\FlashDisk\\b.exe"}));
}

// In "--fault=bad-block=20" only the first '=' separates the option from its value, so the fault
// keeps its own. -q and -v may be given together, unlike -q and --log.
TEST(CommandLineTest, ReadsTheReportingAndFaultOptions) {
    const RunCommandLine line =
        parse({"-q", "-v", "--timeout", "3", "--snapshot", "--trace=t.txt", "--trace-ops", "o.txt",
               "--fault", "write-protect", "--fault=bad-block=20", "--script", "s"});
    const EmulatorOptions& session = line.options.session;
    EXPECT_TRUE(session.quiet);
    EXPECT_TRUE(session.verbose);
    EXPECT_TRUE(session.snapshot);
    EXPECT_EQ(session.timeoutSeconds, 3);
    EXPECT_EQ(session.traceFile, "t.txt");
    EXPECT_EQ(session.operationTraceFile, "o.txt");
    EXPECT_EQ(session.faults.texts, (std::vector<std::string>{"write-protect", "bad-block=20"}));
}

// An empty path is a valid choice of its own, although a path that is not empty must start with a
// backslash.
TEST(CommandLineTest, EmptyProgramPathIsAllowed) {
    EXPECT_EQ(parse({"--program-path", "", "--script", "s"}).options.session.programPath, "");
}

// Asking for help lifts the need for a script, which any other command line must name.
TEST(CommandLineTest, HelpNeedsNothingElse) { EXPECT_TRUE(parse({"--help"}).helpRequested); }

TEST(CommandLineTest, UsageNamesEveryChip) {
    for (const auto& chip : platform::hw::kSupportedChips)
        EXPECT_NE(runUsageText().find(chip.name), std::string::npos) << chip.name;
}

struct BadCommandLine {
    const char* name;
    std::vector<std::string> arguments;
    const char* messagePart;
};

class BadCommandLineTest : public testing::TestWithParam<BadCommandLine> {};

// The parse must throw, and the message must contain the row's part, so a line refused for some
// other reason does not pass.
TEST_P(BadCommandLineTest, IsRefusedWithAClearMessage) {
    const BadCommandLine& row = GetParam();
    try {
        parse(row.arguments);
        FAIL() << "accepted";
    } catch (const UsageError& error) {
        EXPECT_NE(std::string(error.what()).find(row.messagePart), std::string::npos)
            << error.what();
    }
}

const std::vector<std::string> kScript{"--script", "s"};

// Completes a row with a valid script, so that the error under test is the only one in the line
// and the missing script cannot be reported in its place.
std::vector<std::string> withScript(std::vector<std::string> arguments) {
    arguments.insert(arguments.end(), kScript.begin(), kScript.end());
    return arguments;
}

// Rows that deal with the script itself, or with help, are written without withScript. The screen
// rows cover a side of 0, a missing height, a width of 4097 and text after the number. A program
// path is split at its backslashes, so a doubled one gives an empty part in the middle and a
// trailing one an empty part at the end; both are refused like "..".
INSTANTIATE_TEST_SUITE_P(
    Rows, BadCommandLineTest,
    testing::Values(
        BadCommandLine{"UnknownOption", withScript({"--fast"}), "unknown option '--fast'"},
        BadCommandLine{"PlainArgument", withScript({"device"}), "unexpected argument 'device'"},
        BadCommandLine{"MissingValue", {"--script", "s", "--device"}, "--device needs a value"},
        BadCommandLine{"NoScript", {"--device", "d"}, "--script"},
        BadCommandLine{"EmptyScript", {"--script", ""}, "--script"},
        BadCommandLine{"HelpWithValue", {"--help=yes"}, "--help takes no value"},
        BadCommandLine{"UnknownLayout", withScript({"--layout", "full"}),
                       "--layout wants shared or empty, not 'full'"},
        BadCommandLine{"ScreenWithoutCross", withScript({"--screen", "240"}), "WIDTHxHEIGHT"},
        BadCommandLine{"ScreenZero", withScript({"--screen", "0x320"}), "WIDTHxHEIGHT"},
        BadCommandLine{"ScreenNoHeight", withScript({"--screen", "240x"}), "WIDTHxHEIGHT"},
        BadCommandLine{"ScreenTooLarge", withScript({"--screen", "4097x320"}), "WIDTHxHEIGHT"},
        BadCommandLine{"ScreenNotNumbers", withScript({"--screen", "wide x high"}), "WIDTHxHEIGHT"},
        BadCommandLine{"ScreenTrailing", withScript({"--screen", "240x320px"}), "WIDTHxHEIGHT"},
        BadCommandLine{"ProgramPathRelative", withScript({"--program-path", "Tindral.exe"}),
                       "starts with a backslash"},
        BadCommandLine{"ProgramPathEmptyPart", withScript({"--program-path", "\\a\\\\T.exe"}),
                       "empty, '.' or '..'"},
        BadCommandLine{"ProgramPathParent", withScript({"--program-path", "\\a\\..\\T.exe"}),
                       "empty, '.' or '..'"},
        BadCommandLine{"ProgramPathDirectory", withScript({"--program-path", "\\a\\"}),
                       "empty, '.' or '..'"},
        BadCommandLine{"ProgramPathSlash", withScript({"--program-path", "\\a/b\\T.exe"}),
                       "character '/'"},
        BadCommandLine{"ProgramPathColon", withScript({"--program-path", "\\a:\\T.exe"}),
                       "character ':'"},
        BadCommandLine{"UnknownChip", withScript({"--chip", "EC DB"}), "unknown chip 'EC DB'"},
        BadCommandLine{"UnsupportedChip", withScript({"--chip", "98 DA"}), "unknown chip"},
        BadCommandLine{"EmptyProcess", withScript({"--process", ""}), "--process needs"},
        BadCommandLine{
            "RefusalOfNoProcess",
            withScript({"--process", "\\FlashDisk\\a.exe", "--refuse-open", "\\FlashDisk\\b.exe"}),
            "names none of the --process paths"},
        BadCommandLine{"TimeoutZero", withScript({"--timeout", "0"}),
                       "--timeout wants whole seconds"},
        BadCommandLine{"TimeoutFraction", withScript({"--timeout", "1.5"}), "not '1.5'"},
        BadCommandLine{"QuietWithLog", withScript({"-q", "--log", "l.txt"}), "do not go together"},
        BadCommandLine{"QuietWithValue", withScript({"--quiet=1"}), "--quiet takes no value"},
        BadCommandLine{"MalformedFault", withScript({"--fault", "flip=1:2"}), "--fault 'flip=1:2'"},
        BadCommandLine{"UnreadableFaultFile", withScript({"--faults", "/nonexistent/f.txt"}),
                       "cannot read the fault file /nonexistent/f.txt"}),
    [](const testing::TestParamInfo<BadCommandLine>& info) { return info.param.name; });

// Each shared option belongs to one group: a subcommand that declares the group reads it, one
// that declares every other group leaves it for its own options (or refuses it).
struct GroupedOption {
    std::vector<std::string> arguments;  // the option and its value, if it takes one
    OptionGroups group;
};

class OptionGroupTest : public testing::TestWithParam<GroupedOption> {
  protected:
    // Takes the option from a fresh reader and returns whether readSessionOption accepted it for
    // these groups. With a value in the arguments, the reader must be at its end exactly when the
    // option was taken. A refused option thus leaves its value for the subcommand that called. For
    // an option without a value the check is skipped, since the reader is at its end either way.
    bool read(OptionGroups groups) {
        ArgumentReader reader(GetParam().arguments);
        EmulatorOptions options;
        const std::string_view option = reader.option();
        const bool taken = readSessionOption(reader, option, groups, options);
        if (GetParam().arguments.size() > 1) {
            EXPECT_EQ(reader.done(), taken) << "the value is read with its option, and only then";
        }
        return taken;
    }
};

// Groups are bits in a mask. The last line clears only the option's own bit, so an option wrongly
// tied to a second group would still be read there and fail the test.
TEST_P(OptionGroupTest, IsReadOnlyWhereItsGroupIsDeclared) {
    EXPECT_TRUE(read(GetParam().group));
    EXPECT_TRUE(read(kAllSessionOptions));
    EXPECT_FALSE(read(kAllSessionOptions & ~GetParam().group));
}

// The short and long spellings of quiet and verbose have rows of their own, so both are held to
// the same group. Quiet belongs with the log options, while verbose belongs with the report
// options.
INSTANTIATE_TEST_SUITE_P(
    SharedOptions, OptionGroupTest,
    testing::Values(GroupedOption{{"--device", "d"}, kDeviceOptions},
                    GroupedOption{{"--chip", "EC DA"}, kDeviceOptions},
                    GroupedOption{{"--screen", "320x240"}, kScreenOption},
                    GroupedOption{{"--program-path", "\\a.exe"}, kProgramOptions},
                    GroupedOption{{"--process", "\\b.exe"}, kProgramOptions},
                    GroupedOption{{"--refuse-open", "\\b.exe"}, kProgramOptions},
                    GroupedOption{{"--timeout", "5"}, kTimeoutOption},
                    GroupedOption{{"--fault", "write-protect"}, kFaultOptions},
                    GroupedOption{{"--snapshot"}, kSnapshotOption},
                    GroupedOption{{"--log", "log.txt"}, kLogOptions},
                    GroupedOption{{"-q"}, kLogOptions}, GroupedOption{{"--quiet"}, kLogOptions},
                    GroupedOption{{"-v"}, kReportOptions},
                    GroupedOption{{"--verbose"}, kReportOptions},
                    GroupedOption{{"--trace", "trace.txt"}, kReportOptions},
                    GroupedOption{{"--layout", "empty"}, kLayoutOption}));

// Even with every group declared, an option that the session does not know gives false instead of
// an error, so the subcommand can still try it as one of its own.
TEST(SharedOptionTest, AnOptionOfNoGroupIsLeftToTheSubcommand) {
    const std::vector<std::string> arguments{"--json"};
    ArgumentReader reader(arguments);
    EmulatorOptions options;
    EXPECT_FALSE(readSessionOption(reader, reader.option(), kAllSessionOptions, options));
}

}  // namespace
}  // namespace emulator

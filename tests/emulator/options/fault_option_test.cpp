// Faults as the command line gives them: each form lands in the fault plan or the device's
// set-up with its defaults, a malformed one is refused naming it, and pages and blocks are
// checked against the chip.
#include "options/fault_option.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "options/argument_reader.h"
#include "emulator/temporary_folder.h"

namespace emulator {
namespace {

namespace hw = platform::hw;

// Adds the texts to one DeviceFaults in the order given, so a test can see how several faults
// combine. A malformed text throws UsageError out of here, which fails the calling test.
DeviceFaults parsed(std::initializer_list<const char*> texts) {
    DeviceFaults faults;
    for (const char* fault : texts) addFault(fault, faults);
    return faults;
}

// Without "@P" the mark is on page 0 of the block; "30@1" moves it to page 1.
TEST(FaultSpecTest, BadBlocksTakeTheirMarkPage) {
    const DeviceFaults faults = parsed({"bad-block=20", "bad-block=30@1"});
    ASSERT_EQ(faults.plan.badBlocks.size(), 2u);
    EXPECT_EQ(faults.plan.badBlocks[0].block, 20u);
    EXPECT_EQ(faults.plan.badBlocks[0].markedPage, 0);
    EXPECT_EQ(faults.plan.badBlocks[1].block, 30u);
    EXPECT_EQ(faults.plan.badBlocks[1].markedPage, 1);
}

// The fourth field is the number of reads that see the flipped bit: 1 when left out, 5 as given,
// or kForever for "always". Byte 2048 is the first one after the page's data, so flips can reach
// the spare area too.
TEST(FaultSpecTest, FlipsReadOnceByDefaultOrAsOftenAsGiven) {
    const DeviceFaults faults =
        parsed({"flip=1088:10:3", "flip=1089:2048:0:5", "flip=1090:1:7:always"});
    ASSERT_EQ(faults.plan.flips.size(), 3u);
    EXPECT_EQ(faults.plan.flips[0].page, 1088u);
    EXPECT_EQ(faults.plan.flips[0].byte, 10u);
    EXPECT_EQ(faults.plan.flips[0].bit, 3);
    EXPECT_EQ(faults.plan.flips[0].reads, 1);
    EXPECT_EQ(faults.plan.flips[1].byte, 2048u);
    EXPECT_EQ(faults.plan.flips[1].reads, 5);
    EXPECT_EQ(faults.plan.flips[2].reads, hw::kForever);
}

// Faults of the same kind are appended, so the two program failures keep their order. The fields
// after the page or block are the successes that come first and then the number of failures.
// "1089:2" lets two programs succeed and then fails for good, as the last field defaults to
// kForever, while "17:1:1" lets one erase succeed and fails one.
TEST(FaultSpecTest, EveryOtherFormReachesThePlan) {
    const DeviceFaults faults =
        parsed({"random-flips=0.001:7", "stuck=1100:5:2=1", "program-fail=1088",
                "program-fail=1089:2", "erase-fail=17:1:1", "write-protect", "never-ready",
                "busy=3", "refuse-dismount", "no-driver"});
    ASSERT_TRUE(faults.plan.randomFlips.has_value());
    EXPECT_DOUBLE_EQ(faults.plan.randomFlips->bitRate, 0.001);
    EXPECT_EQ(faults.plan.randomFlips->seed, 7u);
    ASSERT_EQ(faults.plan.stuckBits.size(), 1u);
    EXPECT_EQ(faults.plan.stuckBits[0].page, 1100u);
    EXPECT_EQ(faults.plan.stuckBits[0].byte, 5u);
    EXPECT_EQ(faults.plan.stuckBits[0].bit, 2);
    EXPECT_TRUE(faults.plan.stuckBits[0].value);
    ASSERT_EQ(faults.plan.programFailures.size(), 2u);
    EXPECT_EQ(faults.plan.programFailures[0].successesFirst, 0);
    EXPECT_EQ(faults.plan.programFailures[1].page, 1089u);
    EXPECT_EQ(faults.plan.programFailures[1].successesFirst, 2);
    EXPECT_EQ(faults.plan.programFailures[1].failures, hw::kForever);
    ASSERT_EQ(faults.plan.eraseFailures.size(), 1u);
    EXPECT_EQ(faults.plan.eraseFailures[0].block, 17u);
    EXPECT_EQ(faults.plan.eraseFailures[0].successesFirst, 1);
    EXPECT_EQ(faults.plan.eraseFailures[0].failures, 1);
    EXPECT_TRUE(faults.plan.writeProtected);
    EXPECT_TRUE(faults.plan.neverReady);
    EXPECT_EQ(faults.plan.busyPolls, 3);
    EXPECT_TRUE(faults.refuseDismount);
    EXPECT_TRUE(faults.noDriver);
    // One text is kept for each fault given, including the two that act outside the plan,
    // refuse-dismount and no-driver.
    EXPECT_EQ(faults.texts.size(), 10u);
}

// The fields are the operation, the mode and the seed, and each later one may be left out. "12"
// alone gives Torn with seed 12, so different cut points get different seeds without being told;
// "4:all:99" overrides both defaults.
TEST(FaultSpecTest, PowerCutIsTornWithTheOperationAsSeedByDefault) {
    const DeviceFaults plain = parsed({"power-cut=12"});
    ASSERT_TRUE(plain.plan.powerCut.has_value());
    EXPECT_EQ(plain.plan.powerCut->operation, 12u);
    EXPECT_EQ(plain.plan.powerCut->mode, hw::PowerCutMode::Torn);
    EXPECT_EQ(plain.plan.powerCut->seed, 12u);
    const DeviceFaults none = parsed({"power-cut=3:none"});
    EXPECT_EQ(none.plan.powerCut->mode, hw::PowerCutMode::None);
    const DeviceFaults all = parsed({"power-cut=4:all:99"});
    EXPECT_EQ(all.plan.powerCut->mode, hw::PowerCutMode::All);
    EXPECT_EQ(all.plan.powerCut->seed, 99u);
}

// A row holds the test's name suffix, the fault as typed and a part of the message that tells
// which field was refused.
struct Malformed {
    const char* name;
    const char* text;
    const char* messagePart;
};

class MalformedFaultTest : public testing::TestWithParam<Malformed> {};

TEST_P(MalformedFaultTest, IsAUsageErrorNamingTheFault) {
    DeviceFaults faults;
    try {
        addFault(GetParam().text, faults);
        FAIL() << "accepted";
    } catch (const UsageError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find(std::string("--fault '") + GetParam().text + "'"), std::string::npos)
            << message;
        EXPECT_NE(message.find(GetParam().messagePart), std::string::npos) << message;
    }
    // A refused fault must leave nothing behind, neither in the plan nor in the kept texts.
    EXPECT_TRUE(faults.empty());
}

// Several rows sit just outside a limit. A raw page has bytes 0 to 2111, so 2112 is the first bad
// one, and bit 8 follows the last bit of a byte. Zero is refused wherever it would make the fault
// do nothing: no reads, no failures, no polls or a rate of 0. Operation 0 is refused too, so
// operations count from 1.
INSTANTIATE_TEST_SUITE_P(
    Rows, MalformedFaultTest,
    testing::Values(Malformed{"Unknown", "melt=1", "unknown fault"},
                    Malformed{"BadBlockWithoutNumber", "bad-block", "wants B[@P]"},
                    Malformed{"BadBlockMarkPage2", "bad-block=5@2", "page of the mark"},
                    Malformed{"BadBlockNegative", "bad-block=-1", "not a valid block"},
                    Malformed{"FlipTooFewFields", "flip=1:2", "PAGE:BYTE:BIT"},
                    Malformed{"FlipBytePastSpare", "flip=1:2112:0", "not a valid byte"},
                    Malformed{"FlipBit8", "flip=1:2:8", "not a valid bit"},
                    Malformed{"FlipZeroReads", "flip=1:2:3:0", "number of reads"},
                    Malformed{"RandomRateZero", "random-flips=0", "not a rate"},
                    Malformed{"RandomRateAboveOne", "random-flips=1.5", "not a rate"},
                    Malformed{"RandomSeedText", "random-flips=0.1:x", "not a seed"},
                    Malformed{"StuckWithoutValue", "stuck=1:2:3", "PAGE:BYTE:BIT=0|1"},
                    Malformed{"StuckValueTwo", "stuck=1:2:3=2", "PAGE:BYTE:BIT=0|1"},
                    Malformed{"ProgramFailText", "program-fail=abc", "not a valid page"},
                    Malformed{"EraseFailTooMany", "erase-fail=1:2:3:4", "BLOCK[:AFTER[:TIMES]]"},
                    Malformed{"ProgramFailNoFailures", "program-fail=1088:0:0",
                              "count of failures"},
                    Malformed{"WriteProtectValue", "write-protect=1", "takes no value"},
                    Malformed{"BusyZero", "busy=0", "number of polls"},
                    Malformed{"PowerCutZero", "power-cut=0", "operation number"},
                    Malformed{"PowerCutMode", "power-cut=3:half", "not a mode"},
                    Malformed{"PowerCutSeed", "power-cut=3:torn:-2", "not a seed"}),
    [](const testing::TestParamInfo<Malformed>& info) { return info.param.name; });

// The plan has room for one power cut, so a second is an error instead of silently replacing the
// first.
TEST(FaultSpecTest, PowerIsCutOnlyOnce) {
    DeviceFaults faults = parsed({"power-cut=3"});
    EXPECT_THROW(addFault("power-cut=4", faults), UsageError);
}

// The parser accepts numbers without knowing the chip, and checkFaultsFit compares them with it
// afterwards. EC F1 has 1024 blocks of 64 pages, so block 1023 and page 65535 are the last that
// fit. Block 1024 is refused there but fits EC DA, while page 131072, which is 2048 * 64, is too
// high even for that chip.
TEST(FaultSpecTest, PagesAndBlocksMustExistOnTheChip) {
    const DeviceFaults fits = parsed({"bad-block=1023", "flip=65535:0:0"});
    EXPECT_NO_THROW(checkFaultsFit(fits, hw::kChipEcF1));
    const DeviceFaults block = parsed({"bad-block=1024"});
    try {
        checkFaultsFit(block, hw::kChipEcF1);
        FAIL() << "accepted";
    } catch (const UsageError& error) {
        EXPECT_STREQ(error.what(), "--fault 'bad-block=1024': the chip EC F1 has blocks 0 to 1023");
    }
    EXPECT_NO_THROW(checkFaultsFit(block, hw::kChipEcDa));
    EXPECT_THROW(checkFaultsFit(parsed({"program-fail=131072"}), hw::kChipEcDa), UsageError);
}

TEST(FaultSpecTest, FileHoldsOneSpecALine) {
    TemporaryFolder folder;
    const auto file = folder.path() / "faults.txt";
    // The comment and the empty line are skipped and the spaces around "write-protect" are
    // trimmed, so two of the four lines become faults.
    std::ofstream(file) << "# the walk's bad block\nbad-block=20\n\n  write-protect  \n";
    DeviceFaults faults;
    addFaultFile(file, faults);
    EXPECT_EQ(faults.texts, (std::vector<std::string>{"bad-block=20", "write-protect"}));

    std::ofstream(file) << "bad-block=20\nflip=1\n";
    DeviceFaults refused;
    try {
        addFaultFile(file, refused);
        FAIL() << "accepted";
    } catch (const UsageError& error) {
        EXPECT_NE(std::string(error.what()).find("faults.txt: line 2: --fault 'flip=1'"),
                  std::string::npos)
            << error.what();
    }
    // The path of a directory stands for a file that cannot be read.
    EXPECT_THROW(addFaultFile(folder.path(), refused), UsageError);
}

// The forms are one table: each one is in the help as it is spelled, the parser knows it (its
// bare name is no unknown fault), and the user's documentation names it.
TEST(FaultFormsTest, EveryFormIsInTheHelpTheParserAndTheReadme) {
    std::ifstream file(TINDRAL_EMULATOR_README);
    ASSERT_TRUE(file.is_open()) << TINDRAL_EMULATOR_README;
    std::string readme((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A '|' inside a Markdown table is written "\|".
    for (std::size_t at; (at = readme.find("\\|")) != std::string::npos;) readme.erase(at, 1);
    // The leading line break lets the first form match the same "line break, form, space" pattern
    // as the later ones. The space after the form keeps a longer form from passing for a shorter
    // one that it begins with.
    const std::string help = "\n" + faultFormsHelp("");
    ASSERT_FALSE(faultForms().empty());
    for (const FaultForm& form : faultForms()) {
        const std::string name(form.name);
        const std::string spelled = form.form.empty() ? name : name + "=" + std::string(form.form);
        EXPECT_NE(help.find("\n" + spelled + " "), std::string::npos) << spelled;
        // Only the opening backtick is required, so the README may carry on after the form within
        // the same code span.
        EXPECT_NE(readme.find("`" + spelled), std::string::npos) << spelled << " in README.md";
        DeviceFaults faults;
        try {
            // A form that needs a value throws here because the bare name has none, and that is
            // accepted; only the "unknown fault" message means that the parser lacks the form.
            addFault(name, faults);
        } catch (const UsageError& error) {
            EXPECT_EQ(std::string(error.what()).find("unknown fault"), std::string::npos)
                << error.what();
        }
    }
}

}  // namespace
}  // namespace emulator

/*
 * Checks the script parser, which turns text into a list of steps, each holding its line number
 * and a variant with the action. Good scripts are compared step by step, and bad ones by the whole
 * error text, so a changed wording in the parser shows up here. Nothing is run; only parsing is
 * tested.
 */
#include "program/script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace emulator {
namespace {

TEST(ScriptTest, ParsesTheKeysAndClear) {
    const std::vector<ScriptStep> steps = parseScript(
        "key backspace\nkey tab\nkey up\nkey down\nkey left\nkey right\nkey home\nkey end\n"
        "key delete\nkey shift+left\nkey shift+right\nkey shift+home\nkey shift+end\nclear\n");
    // The rows stand in the same order as the key lines of the script, because the loop pairs them
    // by index. A new key goes into both at the same place, before clear.
    const struct {
        KeyName key;
        bool shift;
    } keys[] = {{KeyName::backspace, false}, {KeyName::tab, false},  {KeyName::up, false},
                {KeyName::down, false},      {KeyName::left, false}, {KeyName::right, false},
                {KeyName::home, false},      {KeyName::end, false},  {KeyName::del, false},
                {KeyName::left, true},       {KeyName::right, true}, {KeyName::home, true},
                {KeyName::end, true}};
    // One more than the table, for the closing clear. It has to stop the test on a mismatch, since
    // the loop indexes steps without a check.
    ASSERT_EQ(steps.size(), std::size(keys) + 1);
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        EXPECT_EQ(std::get<KeyStep>(steps[i].action).key, keys[i].key) << i;
        EXPECT_EQ(std::get<KeyStep>(steps[i].action).shift, keys[i].shift) << i;
    }
    EXPECT_TRUE(std::holds_alternative<ClearStep>(steps.back().action));
    EXPECT_THROW(parseScript("clear all\n"), ScriptError);
}

TEST(ScriptTest, ParsesEveryCommandWithItsLine) {
    // The text mixes the layouts the parser has to accept: a comment, an empty line, a CRLF
    // ending, leading spaces, trailing spaces and a last line without a newline.
    const std::vector<ScriptStep> steps = parseScript(
        "# start screen\n"
        "\n"
        "down 10 20\r\n"
        "  move 11 21\n"
        "up 12 22\n"
        "tap 0 319\n"
        "type \\Storage Card\\my pic #2.bmp  \n"
        "key enter\n"
        "key esc\n"
        "caption-ok\n"
        "command 1003\n"
        "expect-message Release file failed\n"
        "answer ok\n"
        "answer cancel\n"
        "choose logo.bmp\n"
        "cancel-file-dialog\n"
        "wait-idle\n"
        "screenshot shots/start.png\n"
        "expect-exit -1");
    ASSERT_EQ(steps.size(), 17u);

    // std::get throws when the step holds another type, so each call checks the kind of step as
    // well as its values.
    const auto stylus = [&](std::size_t i) { return std::get<StylusStep>(steps[i].action); };
    EXPECT_EQ(steps[0].line, 3);
    EXPECT_EQ(stylus(0).action, StylusAction::down);
    EXPECT_EQ(stylus(0).x, 10);
    EXPECT_EQ(stylus(0).y, 20);
    EXPECT_EQ(steps[1].line, 4);
    EXPECT_EQ(stylus(1).action, StylusAction::move);
    EXPECT_EQ(stylus(2).action, StylusAction::up);
    EXPECT_EQ(stylus(3).action, StylusAction::tap);
    EXPECT_EQ(stylus(3).x, 0);
    EXPECT_EQ(stylus(3).y, 319);
    // Inner spaces and the # survive, since # opens a comment only at the start of a line; the two
    // trailing spaces are dropped.
    EXPECT_EQ(std::get<TypeStep>(steps[4].action).text, "\\Storage Card\\my pic #2.bmp");
    EXPECT_EQ(std::get<KeyStep>(steps[5].action).key, KeyName::enter);
    EXPECT_EQ(std::get<KeyStep>(steps[6].action).key, KeyName::escape);
    EXPECT_TRUE(std::holds_alternative<CaptionOkStep>(steps[7].action));
    EXPECT_EQ(std::get<CommandStep>(steps[8].action).id, 1003);
    EXPECT_EQ(std::get<ExpectMessageStep>(steps[9].action).text, "Release file failed");
    EXPECT_EQ(std::get<AnswerStep>(steps[10].action).answer, Answer::ok);
    EXPECT_EQ(std::get<AnswerStep>(steps[11].action).answer, Answer::cancel);
    EXPECT_EQ(std::get<ChooseFileStep>(steps[12].action).name, "logo.bmp");
    EXPECT_TRUE(std::holds_alternative<CancelFileDialogStep>(steps[13].action));
    EXPECT_TRUE(std::holds_alternative<WaitIdleStep>(steps[14].action));
    EXPECT_EQ(std::get<ScreenshotStep>(steps[15].action).file, "shots/start.png");
    // An exit code may be negative, while a coordinate may not.
    EXPECT_EQ(std::get<ExpectExitStep>(steps[16].action).code, -1);
    // 17 steps and the two lines without one make 19.
    EXPECT_EQ(steps[16].line, 19);
}

TEST(ScriptTest, EmptyAndCommentOnlyScriptsHaveNoSteps) {
    EXPECT_TRUE(parseScript("").empty());
    // Lines of spaces alone and indented comments count as empty too.
    EXPECT_TRUE(parseScript("# nothing\n\n   \n  # still nothing\n").empty());
}

// One malformed script and the error it must give. The name becomes part of the test's name, so it
// has to be unique and made of letters and digits.
struct BadLine {
    const char* name;
    const char* script;
    const char* message;  // the whole error text
};

class BadScriptTest : public testing::TestWithParam<BadLine> {};

TEST_P(BadScriptTest, NamesTheLineAndTheProblem) {
    try {
        parseScript(GetParam().script);
        // FAIL records the failure and returns; it is reached only if the parser threw nothing. An
        // exception of another type is not caught here and fails the test as well.
        FAIL() << "accepted";
    } catch (const ScriptError& error) {
        EXPECT_STREQ(error.what(), GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, BadScriptTest,
    testing::Values(
        BadLine{"UnknownCommand", "wait-idle\n# comment\nclick 1 2",
                "line 3: unknown command 'click'"},
        BadLine{"CommandIsCaseSensitive", "TAP 1 2", "line 1: unknown command 'TAP'"},
        BadLine{"OneCoordinate", "down 10", "line 1: down: needs X and Y"},
        BadLine{"ThreeCoordinates", "up 1 2 3", "line 1: up: needs X and Y"},
        BadLine{"CoordinateNotNumber", "move 1 y", "line 1: move: 'y' is not a whole number"},
        BadLine{"CoordinateFraction", "tap 1.5 2", "line 1: tap: '1.5' is not a whole number"},
        BadLine{"NegativeCoordinate", "tap -1 2", "line 1: tap: coordinates are never negative"},
        BadLine{"TypeNothing", "type   ", "line 1: type: needs the text to type"},
        BadLine{"UnknownKey", "key space",
                "line 1: key: needs enter, esc, backspace, tab, up, down, left, right, home, end, "
                "delete, shift+left, shift+right, shift+home or shift+end"},
        BadLine{"UnknownAnswer", "answer yes", "line 1: answer: needs ok or cancel"},
        BadLine{"AnswerNothing", "answer", "line 1: answer: needs ok or cancel"},
        BadLine{"ExpectNothing", "expect-message",
                "line 1: expect-message: needs a part of the message text"},
        BadLine{"ChooseNothing", "choose", "line 1: choose: needs a file name"},
        BadLine{"ScreenshotNothing", "screenshot", "line 1: screenshot: needs a PNG file name"},
        BadLine{"WaitIdleArgument", "wait-idle 5", "line 1: wait-idle: takes no arguments"},
        BadLine{"CaptionOkArgument", "caption-ok now", "line 1: caption-ok: takes no arguments"},
        BadLine{"CommandTooLarge", "command 65536", "line 1: command: a command id is 0 to 65535"},
        BadLine{"ExitCodeText", "expect-exit zero",
                "line 1: expect-exit: 'zero' is not a whole number"},
        BadLine{"ExitCodeMissing", "expect-exit", "line 1: expect-exit: needs an exit code"}),
    [](const testing::TestParamInfo<BadLine>& info) { return info.param.name; });

}  // namespace
}  // namespace emulator

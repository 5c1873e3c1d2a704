// What a program that ends the host process itself means for the script: the exit is only in
// its place when the script is at an expect-exit or has nothing left, and the input a step has
// handed over counts even before the step itself returns, since the program may end in answer
// to it while the runner's thread is still on its way back.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "program/script.h"
#include "program/script_runner.h"

namespace emulator {
namespace {

struct SelfExitCase {
    const char* name;
    const char* script;
    std::function<void(ScriptProgress&)> runnerGot;  // how far the runner got before the exit
    int code;
    int line;  // of the mismatch; 0 for none
    const char* problem;
};

void PrintTo(const SelfExitCase& c, std::ostream* os) { *os << c.name; }

class SelfExitTest : public testing::TestWithParam<SelfExitCase> {};

TEST_P(SelfExitTest, IsAMismatchOnlyWhereTheScriptDoesNotExpectIt) {
    const SelfExitCase& c = GetParam();
    const std::vector<ScriptStep> steps = parseScript(c.script);
    ScriptProgress progress(steps);
    c.runnerGot(progress);
    const std::optional<ScriptError> mismatch = progress.mismatchAtSelfExit(c.code);
    if (c.line == 0) {
        EXPECT_FALSE(mismatch) << mismatch->what();
        return;
    }
    ASSERT_TRUE(mismatch);
    EXPECT_EQ(mismatch->line(), c.line);
    EXPECT_NE(std::string(mismatch->what()).find(c.problem), std::string::npos) << mismatch->what();
}

void answered(ScriptProgress& progress) { progress.deliveringInput(); }

INSTANTIATE_TEST_SUITE_P(
    Scripts, SelfExitTest,
    testing::Values(SelfExitCase{"AnswerNotYetReturnedThenExpectedExit",
                                 "answer ok\nexpect-exit 255\n", answered, 255, 0, ""},
                    SelfExitCase{"AnswerNotYetReturnedThenOtherCode", "answer ok\nexpect-exit 0\n",
                                 answered, 255, 2, "ended with exit code 255, not 0"},
                    SelfExitCase{"AnswerNotYetReturnedWithStepsLeft",
                                 "answer ok\nexpect-message never\nkey esc\n", answered, 255, 2,
                                 "ended itself (exit code 255) at this step"},
                    SelfExitCase{"LastInputNotYetReturned", "key esc\n", answered, 0, 0, ""},
                    SelfExitCase{"WhileAStepWaitsBeforeItsInput", "wait-idle\nkey esc\n",
                                 [](ScriptProgress& p) { p.stepDone(); }, 255, 2,
                                 "ended itself (exit code 255) at this step"},
                    SelfExitCase{"AfterAStepThatFailedOnItsInput",
                                 "answer cancel\nexpect-exit 255\n",
                                 [](ScriptProgress& p) {
                                     p.deliveringInput();
                                     p.stepFailed();
                                 },
                                 255, 1, "ended itself (exit code 255) at this step"},
                    SelfExitCase{"AtTheExpectedExit", "key esc\nexpect-exit 255\n",
                                 [](ScriptProgress& p) { p.stepDone(); }, 255, 0, ""},
                    SelfExitCase{"AfterEveryStep", "key esc\n",
                                 [](ScriptProgress& p) { p.stepDone(); }, 3, 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace emulator

// CProgressCtrl over a progress bar window: range, position, step.
#include <afxcmn.h>
#include <gtest/gtest.h>

namespace {

TEST(ProgressCtrlTest, KeepsItsPositionWithinTheRange) {
    CProgressCtrl progress;
    ASSERT_TRUE(progress.Attach(CreateWindowExW(0, PROGRESS_CLASSW, u"", WS_POPUP, 0, 0, 90, 14,
                                                nullptr, nullptr, nullptr, nullptr)));
    progress.SetRange(0, 35);
    EXPECT_EQ(0, progress.SetPos(3)) << "returns the previous position";
    EXPECT_EQ(3, progress.GetPos());
    EXPECT_EQ(3, progress.SetPos(99));
    EXPECT_EQ(35, progress.GetPos()) << "held to the range";

    progress.SetRange32(10, 20);
    // Sets a known start inside the new range: StepIt then returns the old position, 10, and moves
    // on by the step to 14.
    progress.SetPos(10);
    progress.SetStep(4);
    EXPECT_EQ(10, progress.StepIt());
    EXPECT_EQ(14, progress.GetPos());
    // Detach gives up the handle first, so the wrapper no longer refers to the window being
    // destroyed.
    DestroyWindow(progress.Detach());
}

}  // namespace

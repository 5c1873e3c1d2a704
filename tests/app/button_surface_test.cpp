// The skinned buttons, judged by the screen's pixels against the two skins.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/file_dialogs.h"
#include "program_fixture.h"
#include "shell/skin_buttons.h"

namespace apptest {
namespace {

namespace fs = std::filesystem;
using emulator::kSkinButtons;

// Presses, drags and releases on the three skinned buttons, then compares the screen with the
// skins and reads the program's g_buttonArmed and g_buttonDrawnPressed flags. SetUp starts the
// program, so every test begins with the main window ready. Points are worked out from the
// rectangles in kSkinButtons, and expectButtonsDrawn takes the one button that should look
// pressed, or -1 for none. Whether a command ran is judged by its traces: file dialogs, message
// boxes, the foreground window or a converted file.
class ButtonTest : public ProgramFixture {
  protected:
    void SetUp() override { start(); }

    std::string centreOnScreen(int button) const {
        const emulator::PixelRect& r = kSkinButtons[button].rect;
        return at((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    // A point below the button, outside every button.
    std::string belowOnScreen(int button) const {
        const emulator::PixelRect& r = kSkinButtons[button].rect;
        return at((r.left + r.right) / 2, r.bottom + 5);
    }
    static std::size_t fileDialogsShown() { return platform::FileDialogs::shown().size(); }
};

class EachButtonTest : public ButtonTest, public testing::WithParamInterface<int> {};

// Follows one press through all its stages. The look follows the pointer, while the armed flag
// stays set from the press until the command has ended.
TEST_P(EachButtonTest, PressDragOutDragBackAndReleaseInside) {
    const int button = GetParam();
    steps("down " + centreOnScreen(button));
    expectButtonsDrawn(button);
    EXPECT_EQ(g_buttonArmed[button], 1);

    steps("move " + belowOnScreen(button));
    // Outside the button the released look returns, but the button stays armed, so dragging back
    // in can press it again.
    expectButtonsDrawn(-1);
    EXPECT_EQ(g_buttonArmed[button], 1);

    steps("move " + centreOnScreen(button));
    expectButtonsDrawn(button);

    // The release inside runs the command, which opens a dialog of its own.
    steps("up " + centreOnScreen(button));
    // Each command's dialog, closed: the file dialog, the preview, the update's outcome.
    const char* const closeCommandDialog[] = {
        "cancel-file-dialog", "key esc",
        "expect-message Windows CE Boot picture updated successfully!\nanswer ok"};
    // Indexed by button number, so the array must keep the order browse, preview, update.
    steps(closeCommandDialog[button]);
    EXPECT_EQ(fileDialogsShown(), button == kBrowseButton ? 1u : 0u);
    expectButtonsDrawn(-1);
    // Read after the dialog is closed, because both flags stay set while a command is running.
    EXPECT_EQ(g_buttonArmed[button], 0);
    EXPECT_EQ(g_buttonDrawnPressed[button], 0);
    // Of the three commands, the update alone reports through a message box here.
    EXPECT_EQ(boxes().size(), button == kBrowseButton || button == kPreviewButton ? 0u : 1u);
}

TEST_P(EachButtonTest, ReleaseOutsideRunsNothing) {
    const int button = GetParam();
    // The whole gesture goes in one script, with the release at the point the pointer was moved
    // to.
    steps("down " + centreOnScreen(button) + "\nmove " + belowOnScreen(button) + "\nup " +
          belowOnScreen(button));
    // With the pointer outside, the release must clear the armed flag without starting a command,
    // so neither a dialog nor a box may have appeared.
    expectButtonsDrawn(-1);
    EXPECT_EQ(g_buttonArmed[button], 0);
    EXPECT_EQ(fileDialogsShown(), 0u);
    EXPECT_TRUE(boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Buttons, EachButtonTest, testing::Values(0, 1, 2), [](const auto& info) {
    return std::string(kSkinButtons[info.param].label);
});

// A press on one button and a release over another: the button pressed is disarmed and no
// command runs, neither the pressed one's nor the one under the release point.
class OtherButtonTest : public ButtonTest,
                        public testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(OtherButtonTest, ReleaseOverAnotherButtonRunsNothing) {
    const auto [pressed, released] = GetParam();
    steps("down " + centreOnScreen(pressed) + "\nmove " + centreOnScreen(released) + "\nup " +
          centreOnScreen(released));
    // Preview and progress windows are in neither the file dialog list nor the box list, so the
    // foreground window is what gives them away.
    EXPECT_EQ(GetForegroundWindow(), mainWindow()) << "no preview and no progress dialog";
    EXPECT_EQ(fileDialogsShown(), 0u);
    EXPECT_TRUE(boxes().empty());
    // The converted picture's temporary file would show that an update had begun, even one that
    // showed no box.
    EXPECT_FALSE(fs::exists(hostPath(u"\\Program Files\\Tindral\\logo.bmp.tmp")))
        << "nothing was converted";
    // Checks every button, as the one under the release point must not have become armed either.
    for (int i = 0; i < kButtonCount; ++i) {
        EXPECT_EQ(g_buttonArmed[i], 0) << i;
        EXPECT_EQ(g_buttonDrawnPressed[i], 0) << i;
    }
    expectButtonsDrawn(-1);
}

// Every pair has the update button on one side; the pairs of browse and preview with each other
// are not tried.
INSTANTIATE_TEST_SUITE_P(Pairs, OtherButtonTest,
                         testing::Values(std::pair{kBrowseButton, kUpdateButton},
                                         std::pair{kPreviewButton, kUpdateButton},
                                         std::pair{kUpdateButton, kPreviewButton},
                                         std::pair{kUpdateButton, kBrowseButton}),
                         [](const auto& info) {
                             return std::string(kSkinButtons[info.param.first].label) + "To" +
                                    std::string(kSkinButtons[info.param.second].label);
                         });

// While the update's outcome is shown, the command is still running inside the release
// handler: the update button already shows its released look.
TEST_F(ButtonTest, TheReleasedLookIsDrawnBeforeTheCommandRuns) {
    // The script waits for the message but does not answer it, so the checks below run while the
    // command is still in progress.
    steps("down " + centreOnScreen(kUpdateButton) + "\nup " + centreOnScreen(kUpdateButton) +
          "\nexpect-message Windows CE Boot picture updated successfully!");
    EXPECT_EQ(g_buttonArmed[kUpdateButton], 1) << "the command is still running";
    const auto released = emulator::drawSkin(options.screen.width, options.screen.height,
                                             emulator::ButtonLook::released);
    const auto pressed = emulator::drawSkin(options.screen.width, options.screen.height,
                                            emulator::ButtonLook::pressed);
    const emulator::PixelRect& r = kSkinButtons[kUpdateButton].rect;
    // The message box covers the middle of the screen; the button's top rows are clear of it.
    const emulator::PixelRect visible{r.left, r.top, r.right, r.top + 4};
    EXPECT_EQ(pixelsDifferingFrom(released, visible), 0);
    // Without this check the one above would prove nothing if both skins looked alike in those
    // rows.
    EXPECT_GT(pixelsDifferingFrom(pressed, visible), 0) << "the skins differ there";
    // Closes the box, so the command can finish before the test ends.
    steps("answer ok");
}

struct PressPoint {
    const char* name;
    int x;  // client coordinates
    int y;
    int button;  // the button the press arms, or -1
};

class PressPointTest : public ButtonTest, public testing::WithParamInterface<PressPoint> {};

// Presses at one point and expects the button that owns this point, or none, to be drawn pressed
// and armed.
TEST_P(PressPointTest, EdgesBelongToTheRectangleAsPtInRectDecides) {
    const PressPoint& point = GetParam();
    steps("down " + at(point.x, point.y));
    expectButtonsDrawn(point.button);
    // Compares all the flags, so a press that arms a neighbouring button fails as well.
    for (int i = 0; i < kButtonCount; ++i) EXPECT_EQ(g_buttonArmed[i], i == point.button) << i;

    // Height 290 is below the lowest edge among the rows, 279, so the release falls outside and an
    // armed button is let go without running its command.
    steps("move " + at(point.x, 290) + "\nup " + at(point.x, 290));
    expectButtonsDrawn(-1);
    EXPECT_EQ(fileDialogsShown(), 0u);
}

// PtInRect counts the left and top edges as inside, the right and bottom ones as outside. Browse
// spans 157 to 227 across and 157 to 191 down, so (226, 190) is its last pixel, while x = 227 and
// y = 191 miss it. Preview ends at 116 and update begins at 121, which leaves 118 in the gap.
INSTANTIATE_TEST_SUITE_P(Rows, PressPointTest,
                         testing::Values(PressPoint{"BrowseTopLeft", 157, 157, kBrowseButton},
                                         PressPoint{"BrowseLastPixel", 226, 190, kBrowseButton},
                                         PressPoint{"BrowseRightEdge", 227, 170, -1},
                                         PressPoint{"BrowseBottomEdge", 190, 191, -1},
                                         PressPoint{"PreviewRightEdge", 116, 250, -1},
                                         PressPoint{"UpdateLeftEdge", 121, 250, kUpdateButton},
                                         PressPoint{"UpdateRightEdge", 221, 250, -1},
                                         PressPoint{"UpdateBottomEdge", 150, 279, -1},
                                         PressPoint{"BetweenPreviewAndUpdate", 118, 250, -1},
                                         PressPoint{"TopOfTheDialog", 10, 10, -1},
                                         PressPoint{"LeftOfThePathField", 5, 170, -1}),
                         [](const auto& info) { return info.param.name; });

TEST_F(ButtonTest, ArmedFlagStaysSetWhileTheCommandsDialogIsOpen) {
    steps("down " + centreOnScreen(kBrowseButton) + "\nup " + centreOnScreen(kBrowseButton));
    // The dialog is waited for before the flags are read, so that the command is certain to be
    // running.
    ASSERT_TRUE(platform::FileDialogs::waitForOpen(10000));
    EXPECT_EQ(g_buttonArmed[kBrowseButton], 1);
    // Both flags hold until the command returns, so while a command runs g_buttonDrawnPressed does
    // not tell which look is on the screen.
    EXPECT_EQ(g_buttonDrawnPressed[kBrowseButton], 1);
    steps("cancel-file-dialog");
    EXPECT_EQ(g_buttonArmed[kBrowseButton], 0);
    EXPECT_EQ(g_buttonDrawnPressed[kBrowseButton], 0);
    expectButtonsDrawn(-1);
}

}  // namespace
}  // namespace apptest

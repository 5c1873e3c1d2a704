// The built-in controls on a running dialog: typing into the edit control, the progress bar's
// messages and drawing, a static changed from another thread, and button clicks.
#include <atomic>
#include <vector>

#include "gui_test_support.h"
#include "platform/screen.h"
#include "platform/text.h"

namespace {

using gui_test::kTimeoutMs;
using gui_test::UiThread;
using platform::Input;

// The dialog procedure writes these on the UI thread while the test thread polls and reads them,
// hence the atomics.
std::atomic<HWND> shownDialog{nullptr};
std::atomic<int> clicks{0};

INT_PTR procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        shownDialog = dialog;
        // FALSE keeps the dialog manager from focusing the first tab stop. The typing test needs
        // this, as it expects typed text to be refused before the first tap.
        return FALSE;  // no focus yet
    }
    if (message == WM_COMMAND && LOWORD(wParam) == 1003 && HIWORD(wParam) == BN_CLICKED) ++clicks;
    if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) EndDialog(dialog, 0);
    // No control has the id 1007; a test posts it to open a message box on the UI thread.
    if (message == WM_COMMAND && LOWORD(wParam) == 1007) MessageBoxW(dialog, u"x", u"y", MB_OK);
    return message == WM_COMMAND;
}

class ControlsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The reset has to come before the thread starts, or the wait below could accept the
        // handle of the previous test's dialog.
        shownDialog = nullptr;
        clicks = 0;
        ui = std::make_unique<UiThread>(
            [this] { DialogBoxIndirectParamW(nullptr, &templ, nullptr, procedure, 0); });
        // The handle is published during WM_INITDIALOG, before the dialog is ready for use, so
        // waiting for idle input has to follow.
        ASSERT_TRUE(gui_test::waitFor(shownDialog));
        ASSERT_TRUE(Input::waitIdle(kTimeoutMs));
    }
    void TearDown() override {
        // Ending the dialog lets the modal call on the UI thread return, so the thread has no loop
        // left to run when its object is destroyed.
        EndDialog(shownDialog, 0);
        ui.reset();
    }
    RECT screenRect(int id) {
        RECT r;
        GetWindowRect(GetDlgItem(shownDialog, id), &r);
        return r;
    }
    // Presses and releases at one screen position. A failed ASSERT here leaves just this helper;
    // the calling test goes on.
    void tap(int x, int y) {
        Input::stylusDown(x, y);
        Input::stylusUp(x, y);
        ASSERT_TRUE(Input::waitIdle(kTimeoutMs));
    }
    std::u16string text(int id) {
        WCHAR buffer[64];
        GetWindowTextW(GetDlgItem(shownDialog, id), buffer, 64);
        return buffer;
    }
    // Declaration order matters: items must be initialised before templ, which is built from it,
    // and ui comes last so that it is destroyed first, while the template its thread uses still
    // exists.
    const DLGITEMTEMPLATE items[4] = {
        {u"EDIT", u"\\Storage Card\\", 1000, 4, 4, 100, 12, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 0},
        {PROGRESS_CLASSW, nullptr, 1006, 4, 20, 100, 10, WS_VISIBLE, 0},
        {u"STATIC", u"Verifying the picture file...", 1005, 4, 34, 100, 10, WS_VISIBLE, 0},
        {u"BUTTON", u"Go", 1003, 4, 48, 40, 14, WS_VISIBLE, 0},
    };
    DLGTEMPLATE templ = gui_test::dialogTemplate(items, 4, 120, 70);
    std::unique_ptr<UiThread> ui;
};

TEST_F(ControlsTest, TypingGoesToTheEditOnlyOnceATapHasFocusedIt) {
    EXPECT_FALSE(Input::typeText(u"x"));
    const RECT r = screenRect(1000);
    tap(r.left + 5, r.top + 5);
    EXPECT_EQ(GetFocus(), GetDlgItem(shownDialog, 1000));
    // The trailing \b is a backspace that removes the second p, so one string tests both inserting
    // and erasing.
    ASSERT_TRUE(Input::typeText(u"logo.bmpp\b"));
    ASSERT_TRUE(Input::waitIdle(kTimeoutMs));
    EXPECT_EQ(text(1000), u"\\Storage Card\\logo.bmp");
    // The initial text has 14 characters and logo.bmp adds 8.
    EXPECT_EQ(GetWindowTextLengthW(GetDlgItem(shownDialog, 1000)), 22);

    // A message box takes the focus and gives it back when it closes.
    PostMessageW(shownDialog, WM_COMMAND, 1007, 0);
    // The command was posted, not sent, because its handler does not return until the box is
    // answered, and the answer comes from this thread.
    ASSERT_TRUE(platform::MessageBoxes::waitForOpen(kTimeoutMs));
    EXPECT_NE(GetFocus(), GetDlgItem(shownDialog, 1000));
    platform::MessageBoxes::answer(IDOK);
    ASSERT_TRUE(Input::waitIdle(kTimeoutMs));
    EXPECT_EQ(GetFocus(), GetDlgItem(shownDialog, 1000));
}

// One step of editing: text typed, or a key pressed (with Shift or not).
struct EditAction {
    // Null marks a key press, in which case key and shift apply. The pointer is not a copy, so the
    // text must outlive the action, as literals do.
    const char16_t* typed;
    UINT key;
    bool shift;
};

EditAction typed(const char16_t* text) { return {text, 0, false}; }
EditAction key(UINT virtualKey, bool shift = false) { return {nullptr, virtualKey, shift}; }

struct EditRow {
    const char* name;
    std::vector<EditAction> actions;
    std::u16string expected;  // the field starts as "\Storage Card\", the caret at its end
};

void PrintTo(const EditRow& row, std::ostream* os) { *os << row.name; }

class EditFieldTest : public ControlsTest, public ::testing::WithParamInterface<EditRow> {};

TEST_P(EditFieldTest, EditsAsPeopleExpect) {
    const RECT r = screenRect(1000);
    // The tap gives the field the focus. Rows that type straight away expect their text at the
    // end, so the tap must leave the caret there.
    tap(r.left + 5, r.top + 5);
    for (const EditAction& action : GetParam().actions) {
        if (action.typed)
            ASSERT_TRUE(Input::typeText(action.typed));
        else
            Input::pressKey(action.key, action.shift);
        // Each action is handled in full before the next one, so the caret and selection it works
        // on are settled.
        ASSERT_TRUE(Input::waitIdle(kTimeoutMs));
    }
    // Compared as UTF-8 so that a failure prints readable text.
    EXPECT_EQ(platform::toUtf8(text(1000)), platform::toUtf8(GetParam().expected));
}

// The pair must be erased or stepped over as a whole; half of it would leave an invalid string.
constexpr char16_t kGrin[] = u"\U0001F600";  // one character, two UTF-16 units
// In the row on selection edges, Home and two Shift+Right select \S. Left drops the selection at
// its start, where < is typed; selecting \S again and pressing Right drops it at its end, where >
// goes. In the Left and Delete row, the last backslash and the S disappear, and Delete at the end
// changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Rows, EditFieldTest,
    ::testing::Values(EditRow{"HomeAndEndMoveTheCaret",
                              {key(VK_HOME), typed(u"X"), key(VK_END), typed(u"Y")},
                              u"X\\Storage Card\\Y"},
                      EditRow{"LeftAndDeleteRemoveTheCharacterAfterTheCaret",
                              {key(VK_LEFT), key(VK_DELETE), key(VK_HOME), key(VK_RIGHT),
                               key(VK_DELETE), key(VK_END), key(VK_DELETE)},
                              u"\\torage Card"},
                      EditRow{"BackspaceTakesAWholeCharacterBeyondTheBasicPlane",
                              {typed(u"a"), typed(kGrin), typed(u"b"), key(VK_LEFT), key(VK_BACK)},
                              u"\\Storage Card\\ab"},
                      EditRow{"TheCaretStepsOverAWholeCharacter",
                              {typed(kGrin), key(VK_LEFT), typed(u"x"), key(VK_RIGHT),
                               key(VK_RIGHT), key(VK_DELETE), typed(u"y")},
                              u"\\Storage Card\\x\U0001F600y"},
                      EditRow{"DeleteTakesAWholeCharacter",
                              {typed(kGrin), key(VK_LEFT), key(VK_DELETE)},
                              u"\\Storage Card\\"},
                      EditRow{"ShiftSelectsAndTypingReplacesTheSelection",
                              {key(VK_HOME), key(VK_RIGHT, true), key(VK_RIGHT, true),
                               key(VK_RIGHT, true), typed(u"M")},
                              u"Morage Card\\"},
                      EditRow{"ShiftEndSelectsToTheEndForBackspace",
                              {key(VK_HOME), key(VK_RIGHT), key(VK_END, true), key(VK_BACK)},
                              u"\\"},
                      EditRow{"ShiftHomeSelectsBackForDelete",
                              {key(VK_LEFT), key(VK_HOME, true), key(VK_DELETE)},
                              u"\\"},
                      EditRow{"LeftAndRightEndASelectionAtItsEdges",
                              {key(VK_HOME), key(VK_RIGHT, true), key(VK_RIGHT, true), key(VK_LEFT),
                               typed(u"<"), key(VK_RIGHT, true), key(VK_RIGHT, true), key(VK_RIGHT),
                               typed(u">")},
                              u"<\\S>torage Card\\"},
                      EditRow{"BackspaceAtTheStartAndDeleteAtTheEndDoNothing",
                              {key(VK_DELETE), key(VK_HOME), key(VK_BACK), key(VK_LEFT)},
                              u"\\Storage Card\\"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ControlsTest, ProgressBarFollowsRangePositionAndStep) {
    HWND bar = GetDlgItem(shownDialog, 1006);
    // The low word is the minimum and the high word the maximum, so 0x230000 means 0 to 35. The
    // message returns the range it replaces, here the default 0 to 100.
    EXPECT_EQ(SendMessageW(bar, PBM_SETRANGE, 0, 0x230000), MAKELONG(0, 100));
    EXPECT_EQ(SendMessageW(bar, PBM_SETPOS, 40, 0), 0);
    EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 35);  // clamped to the range
    EXPECT_EQ(SendMessageW(bar, PBM_SETSTEP, 5, 0), 10);
    // The setters return the value from before the call, so the new position has to be read
    // separately. Here 35 + 5 passes the maximum by 5, and the next read gives 5.
    EXPECT_EQ(SendMessageW(bar, PBM_STEPIT, 0, 0), 35);
    EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 5);  // past the top it starts again
    EXPECT_EQ(SendMessageW(bar, PBM_DELTAPOS, 3, 0), 5);
    // TRUE asks for the lower limit, FALSE for the upper one.
    EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, TRUE, 0), 0);
    EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, FALSE, 0), 35);

    // Half way: the left half of the bar is filled, the right half is not.
    SendMessageW(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 10));
    SendMessageW(bar, PBM_SETPOS, 5, 0);
    ASSERT_TRUE(Input::waitIdle(kTimeoutMs));
    POINT origin{0, 0};
    // Screen pixels are read in screen coordinates, so the bar's client origin is converted first.
    ClientToScreen(bar, &origin);
    RECT client;
    GetClientRect(bar, &client);
    const int y = origin.y + client.bottom / 2;
    const std::uint16_t filled = platform::Screen::pixel(origin.x + 1, y);
    const std::uint16_t empty = platform::Screen::pixel(origin.x + client.right - 2, y);
    EXPECT_NE(filled, empty);
    // One pixel either side of the middle pins the edge of the filling closely while leaving the
    // middle pixel itself open to rounding.
    EXPECT_EQ(platform::Screen::pixel(origin.x + client.right / 2 - 1, y), filled);
    EXPECT_EQ(platform::Screen::pixel(origin.x + client.right / 2 + 1, y), empty);
}

TEST_F(ControlsTest, StaticTextSetFromAnotherThreadIsShown) {
    const RECT r = screenRect(1005);
    // Counts the dark pixels in the control's rectangle, taking a 16-bit value under 0x4000 as
    // dark.
    auto inkIn = [&] {
        int dark = 0;
        for (LONG y = r.top; y < r.bottom; ++y)
            for (LONG x = r.left; x < r.right; ++x) dark += platform::Screen::pixel(x, y) < 0x4000;
        return dark;
    };
    // The count must be positive first; otherwise the later zero could just mean that the text was
    // never drawn or that the rectangle was wrong.
    EXPECT_GT(inkIn(), 0);
    ASSERT_TRUE(SetWindowTextW(GetDlgItem(shownDialog, 1005), u""));
    ASSERT_TRUE(Input::waitIdle(kTimeoutMs));
    EXPECT_EQ(inkIn(), 0);
    EXPECT_EQ(text(1005), u"");
}

TEST_F(ControlsTest, ButtonClicksOnlyWhenReleasedOverIt) {
    const RECT r = screenRect(1003);
    tap(r.left + 3, r.top + 3);
    EXPECT_EQ(clicks, 1);
    Input::stylusDown(r.left + 3, r.top + 3);
    // The stylus is pressed on the button but released 20 pixels beyond its right edge, so the
    // count must stay at the 1 from the first tap.
    Input::stylusMove(r.right + 20, r.top + 3);
    Input::stylusUp(r.right + 20, r.top + 3);
    ASSERT_TRUE(Input::waitIdle(kTimeoutMs));
    EXPECT_EQ(clicks, 1);
}

}  // namespace

// Dialogs from templates: dialog units to pixels, WM_INITDIALOG, the modal loop ended from
// another thread, Enter and Esc, the caption OK button, and owners while a modal dialog runs.
#include <atomic>

#include "gui_test_support.h"

namespace {

using gui_test::UiThread;

// What the dialog procedure reports to the test, atomic because several tests run the dialog on
// another thread. endInInit goes the other way: the test sets it before creating the dialog.
struct Observed {
    std::atomic<HWND> dialog{nullptr};
    std::atomic<LPARAM> initParam{0};
    std::atomic<bool> destroyed{false};
    std::atomic<bool> endInInit{false};
};
// A dialog procedure is a plain function without access to the fixture, so SetUp points this at
// the current test's record.
Observed* observed = nullptr;

// Ends the dialog with the id of any command it gets.
INT_PTR commandEndsDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            observed->initParam = lParam;
            if (observed->endInInit) EndDialog(dialog, 9);
            // Stored after initParam and after a possible EndDialog, so a test that sees the
            // handle can rely on both having happened.
            observed->dialog = dialog;
            return TRUE;
        case WM_COMMAND:
            // Any command ends the dialog, which lets a test take a dialog that is still open as
            // proof that no command was sent.
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        case WM_DESTROY:
            observed->destroyed = true;
            return TRUE;
        default:
            return FALSE;
    }
}

class DialogsTest : public ::testing::Test {
  protected:
    void SetUp() override { observed = &seen; }
    Observed seen;
    // Positions and sizes are in dialog units; the first test repeats these numbers when it
    // computes the expected pixels.
    const DLGITEMTEMPLATE items[2] = {
        {u"EDIT", u"abc", 1000, 16, 84, 59, 13, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 0},
        {u"STATIC", u"label", 1001, 4, 4, 40, 8, WS_VISIBLE, 0},
    };
    DLGTEMPLATE templ = gui_test::dialogTemplate(items, 2, 139, 134);
};

// Base units of the template's font, by the average-width rule.
SIZE baseUnits() {
    LOGFONTW f{};
    // 9 * 96 / 72 = 12. The minus sign asks for character height rather than cell height.
    f.lfHeight = -12;  // 9 points at 96 dots per inch
    std::u16string face = u"Microsoft Sans Serif";
    // The terminator is not copied; it comes from the zeroed structure, as the 20 letters leave
    // room in the face name array.
    std::copy(face.begin(), face.end(), f.lfFaceName);
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateFontIndirectW(&f);
    SelectObject(dc, reinterpret_cast<HGDIOBJ>(font));
    SIZE alphabet;
    GetTextExtentPoint32W(dc, u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52,
                          &alphabet);
    TEXTMETRICW tm;
    GetTextMetricsW(dc, &tm);
    DeleteDC(dc);
    DeleteObject(reinterpret_cast<HGDIOBJ>(font));
    // The width of the 52 letters is halved with rounding: an extent of 312 gives 312 / 26 = 12,
    // then (12 + 1) / 2 = 6.
    return SIZE{(alphabet.cx / 26 + 1) / 2, tm.tmHeight};
}

TEST_F(DialogsTest, TemplateUnitsBecomePixelsByTheDialogFont) {
    // The dialog is modeless and runs on the test's own thread. WM_INITDIALOG is handled before
    // the call returns, so the parameter can be checked at once.
    HWND dialog = CreateDialogIndirectParamW(nullptr, &templ, nullptr, commandEndsDialog, 77);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(seen.initParam.load(), 77);
    const SIZE base = baseUnits();
    ASSERT_GT(base.cx, 3);
    ASSERT_GT(base.cy, 10);
    RECT client;
    GetClientRect(dialog, &client);
    // A horizontal unit is a quarter of the base width, a vertical one an eighth of the base
    // height. MulDiv rounds to nearest: with a base width of 6, 139 units are 208.5 and become 209
    // pixels.
    EXPECT_EQ(client.right, MulDiv(139, base.cx, 4));
    EXPECT_EQ(client.bottom, MulDiv(134, base.cy, 8));
    RECT window;
    GetWindowRect(dialog, &window);
    // The extra 2 pixels are the border, one at the top and one at the bottom.
    EXPECT_EQ(window.bottom - window.top, client.bottom + GetSystemMetrics(SM_CYCAPTION) + 2);

    HWND edit = GetDlgItem(dialog, 1000);
    ASSERT_NE(edit, nullptr);
    RECT r;
    GetWindowRect(edit, &r);
    POINT origin{0, 0};
    // GetWindowRect reports screen coordinates, while template positions count from the dialog's
    // client area, so its origin is subtracted.
    ClientToScreen(dialog, &origin);
    EXPECT_EQ(r.left - origin.x, MulDiv(16, base.cx, 4));
    EXPECT_EQ(r.top - origin.y, MulDiv(84, base.cy, 8));
    EXPECT_EQ(r.right - r.left, MulDiv(59, base.cx, 4));
    EXPECT_EQ(r.bottom - r.top, MulDiv(13, base.cy, 8));
    WCHAR text[8];
    EXPECT_EQ(GetWindowTextW(edit, text, 8), 3);
    EXPECT_EQ(std::u16string(text), u"abc");
    EXPECT_EQ(GetFocus(), edit);  // the first tab stop, as WM_INITDIALOG returned TRUE
    EXPECT_TRUE(IsWindowVisible(dialog));

    // MoveWindow takes pixels in the parent's client area, so these numbers must come back
    // unscaled.
    MoveWindow(edit, 20, 165, 130, 20, FALSE);
    GetWindowRect(edit, &r);
    EXPECT_EQ(r.left - origin.x, 20);
    EXPECT_EQ(r.top - origin.y, 165);
    EXPECT_EQ(r.right - r.left, 130);
    EXPECT_EQ(r.bottom - r.top, 20);
    DestroyWindow(dialog);
    EXPECT_TRUE(seen.destroyed);
}

TEST_F(DialogsTest, EndDialogFromAnotherThreadEndsTheModalLoop) {
    INT_PTR result = 0;
    UiThread ui(
        [&] { result = DialogBoxIndirectParamW(nullptr, &templ, nullptr, commandEndsDialog, 0); });
    ASSERT_TRUE(gui_test::waitFor(seen.dialog));
    EXPECT_TRUE(EndDialog(seen.dialog, 42));
    // result is a plain variable written by the UI thread; joining first makes it fit to read.
    ui.join();
    EXPECT_EQ(result, 42);
    EXPECT_TRUE(seen.destroyed);
    EXPECT_FALSE(IsWindow(seen.dialog));
}

TEST_F(DialogsTest, EndDialogDuringInitDialogNeverShowsTheDialog) {
    seen.endInInit = true;
    // Called directly on the test thread: the dialog ends itself with 9 from WM_INITDIALOG, so no
    // second thread is needed to stop the loop.
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, &templ, nullptr, commandEndsDialog, 0), 9);
    EXPECT_FALSE(IsWindow(seen.dialog));
}

struct KeyCase {
    const char* name;
    UINT key;
    INT_PTR result;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class DialogKeysTest : public DialogsTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(DialogKeysTest, KeyEndsTheDialogWithItsCommand) {
    INT_PTR result = 0;
    UiThread ui(
        [&] { result = DialogBoxIndirectParamW(nullptr, &templ, nullptr, commandEndsDialog, 0); });
    ASSERT_TRUE(gui_test::waitFor(seen.dialog));
    // The handle appears while the dialog is still being set up, so the key press waits until it
    // can be received.
    ASSERT_TRUE(platform::Input::waitIdle(gui_test::kTimeoutMs));
    platform::Input::pressKey(GetParam().key);
    ui.join();
    EXPECT_EQ(result, GetParam().result);
}

// The template has no buttons, so IDOK and IDCANCEL must come from the dialog's own handling of
// the keys.
INSTANTIATE_TEST_SUITE_P(Keys, DialogKeysTest,
                         ::testing::Values(KeyCase{"Enter", VK_RETURN, IDOK},
                                           KeyCase{"Esc", VK_ESCAPE, IDCANCEL}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DialogsTest, CaptionOkButtonSendsIdOkOnlyForATapOnIt) {
    // The style must be set before the thread starts, as the dialog is created from this template
    // there.
    templ.exStyle = WS_EX_CAPTIONOKBTN;
    INT_PTR result = 0;
    UiThread ui(
        [&] { result = DialogBoxIndirectParamW(nullptr, &templ, nullptr, commandEndsDialog, 0); });
    ASSERT_TRUE(gui_test::waitFor(seen.dialog));
    ASSERT_TRUE(platform::Input::waitIdle(gui_test::kTimeoutMs));
    RECT w;
    GetWindowRect(seen.dialog, &w);
    // One pixel of border, then half the caption height, gives a line through the middle of the
    // caption.
    const int captionY = w.top + 1 + GetSystemMetrics(SM_CYCAPTION) / 2;
    // A tap on the caption's title does nothing; pressing the button and sliding off neither.
    platform::Input::stylusDown(w.left + 10, captionY);
    platform::Input::stylusUp(w.left + 10, captionY);
    platform::Input::stylusDown(w.right - 10, captionY);
    platform::Input::stylusMove(w.left + 10, captionY);
    platform::Input::stylusUp(w.left + 10, captionY);
    ASSERT_TRUE(platform::Input::waitIdle(gui_test::kTimeoutMs));
    // Still being open shows that neither gesture sent a command.
    EXPECT_TRUE(IsWindow(seen.dialog));
    platform::Input::stylusDown(w.right - 10, captionY);
    platform::Input::stylusUp(w.right - 10, captionY);
    ui.join();
    EXPECT_EQ(result, IDOK);
}

// The outer dialog runs an inner modal dialog that it owns.
std::atomic<HWND> innerDialog{nullptr};
const DLGTEMPLATE* innerTemplate = nullptr;

INT_PTR ownerProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && LOWORD(wParam) == 500) {
        // This call runs a nested modal loop inside the outer dialog's command handler and returns
        // when the inner dialog ends. Its result then becomes the outer dialog's result.
        const INT_PTR inner = DialogBoxIndirectParamW(
            nullptr, innerTemplate, dialog,
            [](HWND d, UINT m, WPARAM, LPARAM) -> INT_PTR {
                if (m == WM_INITDIALOG) innerDialog = d;
                // The inner procedure acts on no commands, so it stays open until the test ends it
                // by handle.
                return m == WM_INITDIALOG;
            },
            0);
        EndDialog(dialog, inner);
        return TRUE;
    }
    return commandEndsDialog(dialog, message, wParam, lParam);
}

TEST_F(DialogsTest, AModalDialogDisablesItsOwnerUntilItEnds) {
    innerTemplate = &templ;
    INT_PTR result = 0;
    UiThread ui(
        [&] { result = DialogBoxIndirectParamW(nullptr, &templ, nullptr, ownerProcedure, 0); });
    ASSERT_TRUE(gui_test::waitFor(seen.dialog));
    // Posted because handling this command lasts as long as the inner dialog; a sent message would
    // block the test thread that has to end it.
    PostMessageW(seen.dialog, WM_COMMAND, 500, 0);
    ASSERT_TRUE(gui_test::waitFor(innerDialog));
    ASSERT_TRUE(platform::Input::waitIdle(gui_test::kTimeoutMs));
    EXPECT_FALSE(IsWindowEnabled(seen.dialog));
    EXPECT_EQ(GetParent(innerDialog), seen.dialog.load());
    // The owned dialog is the one keys and taps reach.
    EXPECT_EQ(GetActiveWindow(), innerDialog.load());
    // 31 ends the inner loop, is passed on by ownerProcedure and reaches result once the outer
    // dialog has closed too.
    EXPECT_TRUE(EndDialog(innerDialog, 31));
    ui.join();
    EXPECT_EQ(result, 31);
}

}  // namespace

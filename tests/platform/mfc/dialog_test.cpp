// CDialog run modally from a template resource: the controls bound by DDX_Control, the end of
// the modal loop by EndDialog (any thread), Enter and Esc, painting through a CPaintDC, and the
// owner of a dialog without a parent.
#include <afxwin.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/debug_log.h"
#include "platform/input.h"
#include "platform/resources.h"
#include "platform/screen.h"

namespace {

constexpr UINT kControlsDialog = 900;
constexpr int kEditId = 1000;
constexpr int kLabelId = 1001;
// Deliberately absent from controlsItems, to show what DDX_Control does when a control is not
// there.
constexpr int kMissingId = 1099;
constexpr COLORREF kPaintColour = RGB(255, 0, 0);
// kPaintColour as a 16-bit 5-6-5 pixel: the five red bits at the top are set, green and blue are
// zero, which gives 0xF800.
constexpr std::uint16_t kPaintColour565 = 0xF800;

const DLGITEMTEMPLATE controlsItems[] = {
    {u"EDIT", nullptr, kEditId, 4, 4, 60, 12, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, 0},
    {u"STATIC", u"label", kLabelId, 4, 20, 60, 10, WS_CHILD | WS_VISIBLE, 0},
};
// The final 2 is the number of entries in controlsItems; change both together.
const DLGTEMPLATE controlsDialog = {WS_POPUP | WS_VISIBLE | DS_SETFONT,
                                    0,
                                    0,
                                    0,
                                    100,
                                    60,
                                    nullptr,
                                    8,
                                    u"MS Shell Dlg",
                                    controlsItems,
                                    2};
// Built during static initialisation, so that DoModal finds the template under kControlsDialog in
// every test.
const platform::ResourceEntry controlsResource(platform::ResourceId::fromPointer(RT_DIALOG),
                                               kControlsDialog, &controlsDialog,
                                               sizeof controlsDialog);

// Records what happens to it. `onInit` runs in OnInitDialog after the base; `drive` runs on a
// second thread once the dialog's modal loop waits for input.
class TestDialog : public CDialog {
  public:
    explicit TestDialog(UINT templateId = kControlsDialog, CWnd* parent = nullptr)
        : CDialog(templateId, parent) {}
    ~TestDialog() override {
        // The thread uses this object, so it must finish before the members go. Destroying a
        // std::thread that is still joinable would also terminate the program.
        if (driver_.joinable()) driver_.join();
    }

    std::vector<std::string> calls;
    std::function<void(TestDialog&)> onInit;
    std::function<void()> drive;
    CEdit m_edit;
    CStatic m_label;
    CWnd m_missing;

    using CDialog::ModalOwner;

  protected:
    // Runs once during initialisation and again on each UpdateData, so binding must tolerate being
    // repeated.
    void DoDataExchange(CDataExchange* dx) override {
        CDialog::DoDataExchange(dx);
        DDX_Control(dx, kEditId, m_edit);
        DDX_Control(dx, kLabelId, m_label);
        DDX_Control(dx, kMissingId, m_missing);
    }
    BOOL OnInitDialog() override {
        // The base call comes first because it binds the controls; onInit relies on m_edit and
        // m_label already having their windows.
        CDialog::OnInitDialog();
        calls.push_back("init");
        if (onInit) onInit(*this);
        if (drive) {
            // Started here but held back until input is idle, so drive does not act on a
            // half-built dialog. If the wait runs out, the failure is recorded and drive still
            // runs, which lets the dialog end.
            driver_ = std::thread([this] {
                EXPECT_TRUE(platform::Input::waitIdle(5000));
                drive();
            });
        }
        return TRUE;
    }
    // Records the call before the base ends the dialog, so "ok" precedes "destroy" in calls.
    // OnCancel does the same.
    void OnOK() override {
        calls.push_back("ok");
        CDialog::OnOK();
    }
    void OnCancel() override {
        calls.push_back("cancel");
        CDialog::OnCancel();
    }
    afx_msg void OnDestroy() {
        calls.push_back("destroy");
        CDialog::OnDestroy();
    }
    afx_msg void OnPaint() {
        // Needed even for a plain fill: its BeginPaint validates the window, and without that
        // WM_PAINT would keep coming.
        CPaintDC dc(this);
        CRect client;
        GetClientRect(client);
        dc.FillSolidRect(client, kPaintColour);
    }

    DECLARE_MESSAGE_MAP()

  private:
    std::thread driver_;
};

// OnDestroy and OnPaint are reached through these entries; OnOK and OnCancel are virtual overrides
// and need none.
BEGIN_MESSAGE_MAP(TestDialog, CDialog)
ON_WM_DESTROY()
ON_WM_PAINT()
END_MESSAGE_MAP()

TEST(DialogTest, BindsTheControlsOnceAndLetsGoWhenDestroyed) {
    // Set up before the dialog runs, so that it catches the messages from the first binding too.
    platform::DebugCapture debug;
    TestDialog dialog;
    HWND edit = nullptr;
    dialog.onInit = [&](TestDialog& d) {
        edit = d.m_edit.m_hWnd;
        EXPECT_NE(nullptr, edit);
        EXPECT_EQ(::GetDlgItem(d.m_hWnd, kEditId), edit);
        EXPECT_EQ(&d.m_edit, d.GetDlgItem(kEditId)) << "the bound object, not a temporary";
        EXPECT_EQ(nullptr, d.m_missing.m_hWnd);
        CString label;
        d.m_label.GetWindowText(label);
        EXPECT_TRUE(label == u"label");
        d.m_edit.SetWindowText(u"typed");
        d.UpdateData(FALSE);
        EXPECT_EQ(edit, d.m_edit.m_hWnd) << "bound once";
        // Ends the dialog from within its initialisation. DoModal still returns 42, and neither
        // OnOK nor OnCancel is called.
        d.EndDialog(42);
    };
    EXPECT_EQ(42, dialog.DoModal());
    EXPECT_EQ((std::vector<std::string>{"init", "destroy"}), dialog.calls);
    EXPECT_EQ(nullptr, dialog.m_hWnd);
    EXPECT_EQ(nullptr, dialog.m_edit.m_hWnd);
    // The handle was copied out during initialisation, because the dialog's own members are null
    // by now.
    EXPECT_EQ(nullptr, CWnd::FromHandlePermanent(edit));
    // One message from the binding at initialisation and one from the explicit UpdateData.
    EXPECT_EQ(2u, debug.count("DDX_Control: the dialog has no control 1099"));
}

// A key, the DoModal result it must lead to, and the entry its handler leaves in calls.
struct KeyCase {
    const char* name;
    UINT key;
    INT_PTR result;
    const char* handler;
};

void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

class DialogKeyTest : public testing::TestWithParam<KeyCase> {};

TEST_P(DialogKeyTest, EndsTheDialogThroughTheBaseHandler) {
    TestDialog dialog;
    const UINT key = GetParam().key;
    // The key is pressed from the second thread, since DoModal keeps the test's own thread busy
    // until the dialog ends.
    dialog.drive = [key] { platform::Input::pressKey(key); };
    EXPECT_EQ(GetParam().result, dialog.DoModal());
    EXPECT_EQ((std::vector<std::string>{"init", GetParam().handler, "destroy"}), dialog.calls);
}

INSTANTIATE_TEST_SUITE_P(Keys, DialogKeyTest,
                         testing::Values(KeyCase{"Enter", VK_RETURN, IDOK, "ok"},
                                         KeyCase{"Esc", VK_ESCAPE, IDCANCEL, "cancel"}),
                         [](const testing::TestParamInfo<KeyCase>& info) {
                             return info.param.name;
                         });

TEST(DialogTest, AnotherThreadEndsTheDialogAfterItPainted) {
    TestDialog dialog;
    dialog.drive = [&dialog] {
        RECT client;
        GetClientRect(dialog.m_hWnd, &client);
        POINT inside{client.right - 3, client.bottom - 3};  // clear of the controls
        // The pixel is read from the screen, so the client point must be converted first. The idle
        // wait before drive gives the dialog time to paint.
        ClientToScreen(dialog.m_hWnd, &inside);
        EXPECT_EQ(kPaintColour565, platform::Screen::pixel(inside.x, inside.y));
        dialog.EndDialog(7);
    };
    EXPECT_EQ(7, dialog.DoModal());
}

// No template is registered as 4242, so no window is created and OnInitDialog does not run, which
// leaves calls empty.
TEST(DialogTest, AMissingTemplateFailsWithMinusOne) {
    TestDialog dialog(4242);
    EXPECT_EQ(-1, dialog.DoModal());
    EXPECT_TRUE(dialog.calls.empty());
}

TEST(DialogTest, WithoutAParentTheMainWindowOwnsTheDialog) {
    CWinApp* app = AfxGetApp();
    ASSERT_NE(nullptr, app);
    CWnd main;
    ASSERT_TRUE(main.Attach(CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 10, 10, nullptr,
                                            nullptr, nullptr, nullptr)));
    CWnd parent;
    ASSERT_TRUE(parent.Attach(CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 10, 10, nullptr,
                                              nullptr, nullptr, nullptr)));
    TestDialog orphan;
    TestDialog child(kControlsDialog, &parent);

    // The main window pointer belongs to the application object shared by the tests, so each case
    // sets it explicitly. It goes back to null at the end because main and orphan are locals.
    app->m_pMainWnd = nullptr;
    EXPECT_EQ(nullptr, orphan.ModalOwner());
    app->m_pMainWnd = &main;
    EXPECT_EQ(main.m_hWnd, orphan.ModalOwner());
    // An explicit parent wins over the main window, which is still set here.
    EXPECT_EQ(parent.m_hWnd, child.ModalOwner());
    app->m_pMainWnd = &orphan;
    EXPECT_EQ(nullptr, orphan.ModalOwner()) << "the main window does not own itself";
    app->m_pMainWnd = nullptr;

    DestroyWindow(parent.Detach());
    DestroyWindow(main.Detach());
}

TEST(DialogTest, RunTimeClassesFollowTheClassTree) {
    TestDialog dialog;
    EXPECT_TRUE(dialog.IsKindOf(RUNTIME_CLASS(CDialog)));
    EXPECT_TRUE(dialog.IsKindOf(RUNTIME_CLASS(CWnd)));
    EXPECT_TRUE(dialog.IsKindOf(RUNTIME_CLASS(CObject)));
    EXPECT_FALSE(dialog.IsKindOf(RUNTIME_CLASS(CEdit)));
    // TestDialog declares no run-time class of its own, so it reports that of its base.
    EXPECT_STREQ("CDialog", dialog.GetRuntimeClass()->m_lpszClassName);
}

}  // namespace

// The application object: its name from the program's executable, its message boxes (caption,
// owner, the icon added for OK and OK/Cancel boxes), and the program's exit code.
#include <afxwin.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/application.h"
#include "platform/message_boxes.h"
#include "platform/module.h"

namespace {

// The test program's one application object; each test says what its InitInstance does.
class TestApp : public CWinApp {
  public:
    // While this is empty InitInstance returns FALSE, and a run ends without waiting for a quit
    // message.
    std::function<BOOL()> initInstance;
    BOOL InitInstance() override { return initInstance ? initInstance() : FALSE; }
};

// The framework expects one application object, which registers itself when constructed, so the
// tests share this one and have to restore it.
TestApp testApp;

class WinAppTest : public testing::Test {
  protected:
    void SetUp() override { platform::MessageBoxes::clear(); }
    // Undoes what a test may have set on the shared object, so that no function, window pointer or
    // program path reaches the next test.
    void TearDown() override {
        testApp.initInstance = nullptr;
        testApp.m_pMainWnd = nullptr;
        platform::setProgramPath(u"");
    }

    static platform::MessageBoxRecord lastBox() {
        const auto shown = platform::MessageBoxes::shown();
        // Fatal assertions need a function returning void, so this one is non-fatal and an empty
        // record is returned in place of back() on an empty list.
        EXPECT_FALSE(shown.empty());
        return shown.empty() ? platform::MessageBoxRecord{} : shown.back();
    }
};

struct NameCase {
    const char* name;
    std::u16string programPath;
    std::u16string appName;
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << c.name; }

// The fixture is already a testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class AppNameTest : public WinAppTest, public testing::WithParamInterface<NameCase> {};

TEST_P(AppNameTest, IsTheExecutablesBaseName) {
    // Has to come before the run, during which the application takes its name from this path.
    platform::setProgramPath(GetParam().programPath);
    ASSERT_EQ(0, platform::runApplication());
    EXPECT_EQ(GetParam().appName, std::u16string(AfxGetAppName()));
    EXPECT_EQ(GetModuleHandleW(nullptr), testApp.m_hInstance);
}

// The folder is dropped and then just the last extension, so "tool.v2.exe" keeps its first dot.
INSTANTIATE_TEST_SUITE_P(
    Paths, AppNameTest,
    testing::Values(NameCase{"Program", u"\\Storage Card\\Tools\\Tindral.exe", u"Tindral"},
                    NameCase{"TwoDots", u"\\Windows\\tool.v2.exe", u"tool.v2"},
                    NameCase{"NoExtension", u"\\Windows\\Runner", u"Runner"}),
    [](const testing::TestParamInfo<NameCase>& info) { return info.param.name; });

struct IconCase {
    const char* name;
    UINT type;
    // The style the box must finally be shown with, including any icon that was added.
    UINT shown;
};

void PrintTo(const IconCase& c, std::ostream* out) { *out << c.name; }

class AfxMessageBoxTest : public WinAppTest, public testing::WithParamInterface<IconCase> {};

TEST_P(AfxMessageBoxTest, IsCaptionedWithTheAppNameAndGetsAnIcon) {
    platform::setProgramPath(u"\\Program Files\\Tindral\\Tindral.exe");
    // Sets the application's name from the path without a run; the caption checked below depends
    // on it.
    testApp.SetCurrentHandles();
    // The answer is queued before the box is shown, since nobody is there to press a button.
    platform::MessageBoxes::queueAnswer(IDOK);
    EXPECT_EQ(IDOK, AfxMessageBox(u"picture not exist", GetParam().type));
    const auto box = lastBox();
    EXPECT_EQ(u"picture not exist", box.text);
    EXPECT_EQ(u"Tindral", box.caption);
    EXPECT_EQ(GetParam().shown, box.style);
}

// MB_OK is 0, so the first case must become the bare exclamation icon. In the last case an icon is
// already given, and adding the other would turn 0x10 into 0x30, a different icon.
INSTANTIATE_TEST_SUITE_P(
    Types, AfxMessageBoxTest,
    testing::Values(IconCase{"Ok", MB_OK, MB_OK | MB_ICONEXCLAMATION},
                    IconCase{"OkCancel", MB_OKCANCEL, MB_OKCANCEL | MB_ICONEXCLAMATION},
                    IconCase{"OwnIconKept", MB_OK | MB_ICONHAND, MB_OK | MB_ICONHAND}),
    [](const testing::TestParamInfo<IconCase>& info) { return info.param.name; });

TEST_F(WinAppTest, MessageBoxesBelongToTheirWindow) {
    platform::setProgramPath(u"\\Windows\\Tindral.exe");
    testApp.SetCurrentHandles();
    CWnd main;
    ASSERT_TRUE(main.Attach(CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 10, 10, nullptr,
                                            nullptr, nullptr, nullptr)));
    // AfxMessageBox is given no window, so its owner comes from here.
    testApp.m_pMainWnd = &main;

    platform::MessageBoxes::queueAnswer(IDOK);
    AfxMessageBox(u"from the application");
    EXPECT_EQ(main.m_hWnd, lastBox().owner);

    platform::MessageBoxes::queueAnswer(IDCANCEL);
    // A null caption falls back to the application's name, but the style is passed on unchanged,
    // unlike with AfxMessageBox.
    EXPECT_EQ(IDCANCEL, main.MessageBox(u"no caption of its own", nullptr, MB_OKCANCEL));
    EXPECT_EQ(u"Tindral", lastBox().caption);
    EXPECT_EQ(static_cast<UINT>(MB_OKCANCEL), lastBox().style) << "no icon added here";

    platform::MessageBoxes::queueAnswer(IDOK);
    main.MessageBox(u"captioned", u"Warning", MB_ICONEXCLAMATION);
    EXPECT_EQ(u"Warning", lastBox().caption);
    EXPECT_EQ(main.m_hWnd, lastBox().owner);

    // The shared application must not keep a pointer to this local object. Detaching first leaves
    // the window to be destroyed once, by the test and not by the destructor of main.
    testApp.m_pMainWnd = nullptr;
    DestroyWindow(main.Detach());
}

struct ExitCase {
    const char* name;
    BOOL initResult;
    int quitCode;  // posted by InitInstance; -1 for none
    int exitCode;
};

void PrintTo(const ExitCase& c, std::ostream* out) { *out << c.name; }

// Traces the three ways out: FALSE with nothing posted gives 0, FALSE with a posted 5 still gives
// 5, and TRUE enters the message loop, which the posted 3 ends.
class ExitCodeTest : public WinAppTest, public testing::WithParamInterface<ExitCase> {};

TEST_P(ExitCodeTest, IsTheQuitCodeOrZero) {
    // Copied, and captured by value below, because the function is stored in the global testApp
    // and must not refer to this test's locals.
    const ExitCase c = GetParam();
    testApp.initInstance = [c] {
        // Posted before the message loop starts, so the quit message is already waiting when the
        // TRUE case gets there.
        if (c.quitCode >= 0) PostQuitMessage(c.quitCode);
        return c.initResult;
    };
    EXPECT_EQ(c.exitCode, platform::runApplication());
}

INSTANTIATE_TEST_SUITE_P(Runs, ExitCodeTest,
                         testing::Values(ExitCase{"EndsAtOnce", FALSE, -1, 0},
                                         ExitCase{"EndsAfterAQuitMessage", FALSE, 5, 5},
                                         ExitCase{"RunsUntilTheQuitMessage", TRUE, 3, 3}),
                         [](const testing::TestParamInfo<ExitCase>& info) {
                             return info.param.name;
                         });

TEST_F(WinAppTest, TheRegistryKeyIsKept) {
    testApp.SetRegistryKey(u"Local AppWizard-Generated Applications");
    // Building a string compares the text and not the pointers.
    EXPECT_EQ(std::u16string(u"Local AppWizard-Generated Applications"), testApp.m_pszRegistryKey);
    EXPECT_EQ(&testApp, AfxGetApp());
}

}  // namespace

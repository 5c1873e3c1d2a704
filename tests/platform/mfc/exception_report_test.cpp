// A CException* that escapes a command or message handler: the window procedure reports it in
// the application's message box (the exception's own text, the application name as caption)
// and deletes it, and the dialog goes on handling messages. Also the texts of the exceptions.
#include <afxwin.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/files/temp_device_folder.h"
#include "platform/input.h"
#include "platform/message_boxes.h"
#include "platform/resources.h"

namespace {

constexpr UINT kDialogId = 910;
constexpr UINT kReadCommand = 2001;
constexpr UINT kCountCommand = 2002;
constexpr UINT kThrowMessage = WM_USER + 5;
constexpr int kTimeoutMs = 5000;

const DLGTEMPLATE emptyDialog = {
    WS_POPUP | WS_VISIBLE | DS_SETFONT, 0, 0, 0, 100, 60, nullptr, 8, u"MS Shell Dlg", nullptr, 0};
const platform::ResourceEntry dialogResource(platform::ResourceId::fromPointer(RT_DIALOG),
                                             kDialogId, &emptyDialog, sizeof emptyDialog);

CWinApp application(u"Reporter");

// Counts how many exceptions are alive, so that a test sees the report delete them.
class CountedException : public CException {
  public:
    CountedException() { ++alive; }
    ~CountedException() override { --alive; }
    static inline int alive = 0;
};

// A dialog whose handlers fail as a program's would: a read from a file opened only for
// writing, an exception of a message handler, and optionally one from OnInitDialog. `drive`
// runs on a second thread once the modal loop waits.
class FailingDialog : public CDialog {
  public:
    FailingDialog() : CDialog(kDialogId, nullptr) {}
    ~FailingDialog() override {
        if (driver_.joinable()) driver_.join();
    }

    std::function<void(FailingDialog&)> drive;
    bool throwInInit = false;
    int counted = 0;
    std::vector<std::string> calls;

  protected:
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        if (drive)
            driver_ = std::thread([this] {
                EXPECT_TRUE(platform::Input::waitIdle(kTimeoutMs));
                drive(*this);
            });
        if (throwInInit) throw new CountedException;
        return TRUE;
    }
    afx_msg void OnRead() {
        CFile file;
        ASSERT_TRUE(file.Open(u"\\Windows\\data.bin", CFile::modeCreate | CFile::modeWrite));
        char buffer[4];
        calls.push_back("reading");
        file.Read(buffer, sizeof buffer);
        calls.push_back("read");
    }
    afx_msg void OnCount() { ++counted; }
    afx_msg LRESULT OnThrowMessage(WPARAM, LPARAM) {
        calls.push_back("throwing");
        throw new CountedException;
    }
    afx_msg void OnDestroy() {
        calls.push_back("destroy");
        CDialog::OnDestroy();
    }

    DECLARE_MESSAGE_MAP()

  private:
    std::thread driver_;
};

BEGIN_MESSAGE_MAP(FailingDialog, CDialog)
ON_COMMAND(kReadCommand, OnRead)
ON_COMMAND(kCountCommand, OnCount)
ON_MESSAGE(kThrowMessage, OnThrowMessage)
ON_WM_DESTROY()
END_MESSAGE_MAP()

class ExceptionReportTest : public testing::Test {
  protected:
    void SetUp() override { platform::MessageBoxes::clear(); }
    // Posts `message` to the dialog, answers the report it causes, and returns that box.
    static platform::MessageBoxRecord reportOf(FailingDialog& dialog, UINT message, WPARAM wParam) {
        dialog.PostMessage(message, wParam, 0);
        const auto box = platform::MessageBoxes::waitForOpen(kTimeoutMs);
        EXPECT_TRUE(box.has_value());
        EXPECT_TRUE(platform::MessageBoxes::answer(IDOK));
        EXPECT_TRUE(platform::Input::waitIdle(kTimeoutMs));
        return box.value_or(platform::MessageBoxRecord{});
    }

    testsupport::TempDeviceFolder folder_;
};

TEST_F(ExceptionReportTest, AReadErrorInACommandIsReportedAndTheDialogGoesOn) {
    FailingDialog dialog;
    platform::MessageBoxRecord report;
    dialog.drive = [&](FailingDialog& d) {
        report = reportOf(d, WM_COMMAND, kReadCommand);
        d.SendMessage(WM_COMMAND, kCountCommand, 0);
        d.EndDialog(5);
    };
    folder_.put("Windows/data.bin", "");
    EXPECT_EQ(5, dialog.DoModal()) << "the dialog ends in the ordinary way";
    EXPECT_EQ((std::vector<std::string>{"reading", "destroy"}), dialog.calls);
    EXPECT_EQ(1, dialog.counted) << "the next command ran";
    EXPECT_EQ(u"Access to the file \\Windows\\data.bin was denied.", report.text);
    EXPECT_EQ(u"Reporter", report.caption);
    EXPECT_EQ(static_cast<UINT>(MB_OK | MB_ICONEXCLAMATION), report.style);
    EXPECT_EQ(1u, platform::MessageBoxes::shown().size());
}

TEST_F(ExceptionReportTest, MessageAndInitialisationHandlersAreCoveredToo) {
    FailingDialog dialog;
    dialog.throwInInit = true;
    platform::MessageBoxRecord report;
    dialog.drive = [&](FailingDialog& d) {
        // The report of OnInitDialog's exception is open once the loop waits.
        const auto first = platform::MessageBoxes::waitForOpen(kTimeoutMs);
        ASSERT_TRUE(first.has_value());
        EXPECT_EQ(u"An unexpected error occurred.", first->text);
        EXPECT_TRUE(platform::MessageBoxes::answer(IDOK));
        ASSERT_TRUE(platform::Input::waitIdle(kTimeoutMs));
        report = reportOf(d, kThrowMessage, 0);
        d.EndDialog(6);
    };
    EXPECT_EQ(6, dialog.DoModal());
    EXPECT_EQ(u"An unexpected error occurred.", report.text);
    EXPECT_EQ(u"Reporter", report.caption);
    EXPECT_EQ(0, CountedException::alive) << "every exception was deleted";
    EXPECT_EQ((std::vector<std::string>{"throwing", "destroy"}), dialog.calls);
}

TEST(ExceptionTextTest, FileExceptionsNameTheCauseAndTheFile) {
    struct Row {
        int cause;
        const char16_t* fileName;
        std::u16string text;
    };
    const Row rows[] = {
        {CFileException::fileNotFound, u"\\a.bmp", u"The file \\a.bmp was not found."},
        {CFileException::accessDenied, u"\\a.bmp", u"Access to the file \\a.bmp was denied."},
        {CFileException::sharingViolation, u"\\a.bmp", u"The file \\a.bmp is in use."},
        {CFileException::diskFull, u"\\a.bmp",
         u"The disk is full: the file \\a.bmp could not be written."},
        {CFileException::genericException, nullptr, u"An error occurred with the file (unnamed)."},
    };
    for (const Row& row : rows) {
        const CFileException error(row.cause, -1, row.fileName);
        WCHAR text[128] = {u'x'};
        UINT help = 7;
        EXPECT_TRUE(error.GetErrorMessage(text, 128, &help));
        EXPECT_EQ(row.text, std::u16string(text));
        EXPECT_EQ(0u, help);
    }
    const CFileException error(CFileException::accessDenied, 5, u"\\a.bmp");
    WCHAR shortText[8];
    EXPECT_TRUE(error.GetErrorMessage(shortText, 8));
    EXPECT_EQ(u"Access ", std::u16string(shortText)) << "cut to 7 characters and the terminator";

    CountedException plain;
    WCHAR none[4] = {u'x', u'x', u'x', 0};
    EXPECT_FALSE(plain.GetErrorMessage(none, 4));
    EXPECT_EQ(u"", std::u16string(none));
}

}  // namespace

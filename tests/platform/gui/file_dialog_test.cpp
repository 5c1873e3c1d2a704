// The file-open dialog: what it lists for a filter, choosing by the host or by taps, cancelling,
// and the refusals of a bad request.
#include <atomic>
#include <filesystem>
#include <fstream>

#include "gui_test_support.h"
#include "platform/device_folder.h"
#include "platform/file_dialogs.h"

namespace {

namespace fs = std::filesystem;
using gui_test::kTimeoutMs;
using gui_test::UiThread;
using platform::FileDialogs;

constexpr char16_t kFilter[] = u"image file\0*.bmp;*.jpg;*.png;*.gif\0text\0*.txt\0";

class FileDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root = fs::temp_directory_path() /
               ("file_dialog_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(root);
        fs::create_directories(root / "Pics" / "folder.bmp");
        for (const char* name : {"b.jpg", "a.BMP", "notes.txt", "d.png", "e.gif", "f.bmp.tmp"})
            std::ofstream(root / "Pics" / name) << "x";
        platform::DeviceFolder::setRoot(root);
        FileDialogs::clear();
        ofn.lStructSize = sizeof ofn;
        ofn.lpstrFilter = kFilter;
        ofn.lpstrFile = file;
        ofn.nMaxFile = 260;
        ofn.lpstrInitialDir = u"\\Pics\\";
        ofn.Flags = OFN_HIDEREADONLY;
    }
    void TearDown() override {
        platform::DeviceFolder::setRoot({});
        fs::remove_all(root);
    }
    void open() {
        ui = std::make_unique<UiThread>([this] { result = GetOpenFileNameW(&ofn); });
    }
    fs::path root;
    WCHAR file[260] = u"";
    OPENFILENAMEW ofn{};
    std::atomic<BOOL> result{-1};
    std::unique_ptr<UiThread> ui;
};

TEST_F(FileDialogTest, ListsMatchingFilesAndReturnsTheChosenPath) {
    open();
    auto shown = FileDialogs::waitForOpen(kTimeoutMs);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->initialDirectory, u"\\Pics\\");
    EXPECT_EQ(shown->patterns,
              (std::vector<std::u16string>{u"*.bmp", u"*.jpg", u"*.png", u"*.gif"}));
    EXPECT_EQ(shown->files, (std::vector<std::u16string>{u"a.BMP", u"b.jpg", u"d.png", u"e.gif"}));
    EXPECT_FALSE(FileDialogs::choose(u"notes.txt"));
    EXPECT_TRUE(FileDialogs::choose(u"A.bmp"));
    ui->join();
    EXPECT_EQ(result, TRUE);
    EXPECT_EQ(std::u16string(file), u"\\Pics\\a.BMP");
    EXPECT_EQ(ofn.nFileOffset, 6);
    EXPECT_EQ(ofn.nFileExtension, 8);
    EXPECT_EQ(FileDialogs::shown().at(0).chosen, u"\\Pics\\a.BMP");
}

TEST_F(FileDialogTest, CancelLeavesTheBufferAlone) {
    std::copy_n(u"keep", 5, file);
    open();
    ASSERT_TRUE(FileDialogs::waitForOpen(kTimeoutMs));
    EXPECT_TRUE(FileDialogs::cancel());
    ui->join();
    EXPECT_EQ(result, FALSE);
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_EQ(std::u16string(file), u"keep");
    EXPECT_FALSE(FileDialogs::cancel());
}

TEST_F(FileDialogTest, SecondFilterEntryAndTapsOnTheScreen) {
    ofn.nFilterIndex = 2;
    ofn.lpstrInitialDir = u"\\Pics";
    open();
    auto shown = FileDialogs::waitForOpen(kTimeoutMs);
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->files, std::vector<std::u16string>{u"notes.txt"});
    ASSERT_TRUE(platform::Input::waitIdle(kTimeoutMs));
    // The dialog is the active window: find its Open button and its first row.
    HWND dialog = GetActiveWindow();
    POINT row{10, 24 + 9};
    ClientToScreen(dialog, &row);
    platform::Input::stylusDown(row.x, row.y);
    platform::Input::stylusUp(row.x, row.y);
    RECT openButton;
    GetWindowRect(GetDlgItem(dialog, IDOK), &openButton);
    platform::Input::stylusDown(openButton.left + 5, openButton.top + 5);
    platform::Input::stylusUp(openButton.left + 5, openButton.top + 5);
    ui->join();
    EXPECT_EQ(result, TRUE);
    EXPECT_EQ(std::u16string(file), u"\\Pics\\notes.txt");
}

TEST_F(FileDialogTest, ChosenPathLongerThanTheBufferFails) {
    ofn.nMaxFile = 10;
    open();
    ASSERT_TRUE(FileDialogs::waitForOpen(kTimeoutMs));
    ASSERT_TRUE(FileDialogs::choose(u"b.jpg"));
    ui->join();
    EXPECT_EQ(result, FALSE);
    EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
}

TEST_F(FileDialogTest, RefusesBadRequestsWithoutShowingAnything) {
    ofn.lStructSize = 8;
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), CDERR_STRUCTSIZE);
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFile = nullptr;
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), CDERR_INITIALIZATION);
    EXPECT_TRUE(FileDialogs::shown().empty());
}

TEST_F(FileDialogTest, MissingDirectoryListsNothing) {
    ofn.lpstrInitialDir = u"\\Nowhere";
    open();
    auto shown = FileDialogs::waitForOpen(kTimeoutMs);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->files.empty());
    FileDialogs::cancel();
}

}  // namespace

// The file-open dialog: what it lists for a filter, choosing a listed name or a full device path
// by the host, by taps or by typing into the name box, cancelling, and the refusals of a bad
// request.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>

#include "gui_test_support.h"
#include "platform/device_folder.h"
#include "platform/file_dialogs.h"
#include "platform/message_boxes.h"
#include "platform/storage_manager.h"
#include "platform/text.h"
#include "storemgr.h"
#include "support/temporary_folder.h"

namespace {

namespace fs = std::filesystem;
using gui_test::kTimeoutMs;
using gui_test::UiThread;
using platform::FileDialogs;

// GetOpenFileNameW blocks until its dialog is answered, so most tests run it on a UI thread while
// the test thread acts as the user. The usual order is to adjust the request, open, wait for the
// dialog, answer it through FileDialogs or through stylus and key input, join the thread, and only
// then read the result and the path buffer. The device's file system is a scratch folder filled
// afresh for each test. Storage and device root are shared state, which the fixture sets before a
// test and resets after it.
constexpr char16_t kFilter[] = u"image file\0*.bmp;*.jpg;*.png;*.gif\0text\0*.txt\0";
constexpr int kNameBoxId = 0x480;

// Reads at most 259 characters and the terminator; longer text is cut off. The buffer starts
// empty, so a window without text gives an empty string.
std::u16string textOf(HWND window) {
    WCHAR text[260] = u"";
    GetWindowTextW(window, text, 260);
    return text;
}

// Opens the store and partition anew on each call and closes both handles again, so the mount
// state has to outlast the handles. It can be called while a dialog is open.
void setFlashDiskMounted(bool mounted) {
    HANDLE store = OpenStore(u"MSFlash");
    HANDLE partition = OpenPartition(store, u"Part00");
    mounted ? MountPartition(partition) : DismountPartition(partition);
    CloseHandle(partition);
    CloseHandle(store);
}

class FileDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A directory whose name matches *.bmp: it must appear among the folders and never among
        // the files.
        fs::create_directories(root / "Pics" / "folder.bmp");
        // The names are created out of order and in mixed case to test sorting and matching.
        // f.bmp.tmp has .bmp only in the middle, so no pattern may accept it.
        for (const char* file : {"b.jpg", "a.BMP", "notes.txt", "d.png", "e.gif", "f.bmp.tmp"})
            std::ofstream(root / "Pics" / file) << "x";
        fs::create_directories(root / "Other Dir");
        std::ofstream(root / "Other Dir" / "Pic.JPG") << "x";
        fs::create_directories(root / "FlashDisk");
        std::ofstream(root / "FlashDisk" / "pic.jpg") << "x";
        platform::StorageManager::configure(platform::StorageManager::defaultStores());
        platform::DeviceFolder::setRoot(root);
        // Forgets dialogs recorded earlier, so that shown().at(0) is this test's own dialog and an
        // empty record means none was opened.
        FileDialogs::clear();
        ofn.lStructSize = sizeof ofn;
        // The filter is a run of null-terminated description and pattern pairs, ended by an
        // additional null: the one written at the end of the literal plus the literal's own
        // terminator.
        ofn.lpstrFilter = kFilter;
        ofn.lpstrFile = file;
        ofn.nMaxFile = 260;
        ofn.lpstrInitialDir = u"\\Pics\\";
        ofn.Flags = OFN_HIDEREADONLY;
    }
    void TearDown() override {
        platform::StorageManager::configure(platform::StorageManager::defaultStores());
        platform::DeviceFolder::setRoot({});
    }
    // Returns without waiting for the dialog, so callers must use waitForOpen before they answer
    // it. The request in ofn must be complete before this call, since the other thread reads it.
    void open() {
        ui = std::make_unique<UiThread>([this] { result = GetOpenFileNameW(&ofn); });
    }
    // A folder of its own for every run, so that runs of one test side by side never share it.
    testsupport::TemporaryFolder scratch;
    const fs::path root = scratch.path();
    WCHAR file[260] = u"";
    OPENFILENAMEW ofn{};
    // Starts at -1, which is neither TRUE nor FALSE, so a call that has not returned cannot pass
    // for either outcome. It is atomic because the UI thread writes it.
    std::atomic<BOOL> result{-1};
    // Declared last and therefore destroyed first, while the buffer, request and result that its
    // thread uses still exist.
    std::unique_ptr<UiThread> ui;
};

TEST_F(FileDialogTest, ListsMatchingFilesAndReturnsTheChosenPath) {
    open();
    auto shown = FileDialogs::waitForOpen(kTimeoutMs);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->initialDirectory, u"\\Pics\\");
    EXPECT_EQ(shown->patterns,
              (std::vector<std::u16string>{u"*.bmp", u"*.jpg", u"*.png", u"*.gif"}));
    // The order ignores case, with a.BMP before b.jpg, and the directory folder.bmp is left out
    // although its name matches.
    EXPECT_EQ(shown->files, (std::vector<std::u16string>{u"a.BMP", u"b.jpg", u"d.png", u"e.gif"}));
    EXPECT_FALSE(FileDialogs::choose(u"notes.txt"));
    // A bare name is matched without regard to case, but the path returned below uses the spelling
    // of the file on disk.
    EXPECT_TRUE(FileDialogs::choose(u"A.bmp"));
    ui->join();
    EXPECT_EQ(result, TRUE);
    EXPECT_EQ(std::u16string(file), u"\\Pics\\a.BMP");
    EXPECT_EQ(ofn.nFileOffset, 6);
    EXPECT_EQ(ofn.nFileExtension, 8);
    EXPECT_EQ(FileDialogs::shown().at(0).chosen, u"\\Pics\\a.BMP");
}

TEST_F(FileDialogTest, CancelLeavesTheBufferAlone) {
    // Five characters, so that the terminator is copied along with the word.
    std::copy_n(u"keep", 5, file);
    open();
    ASSERT_TRUE(FileDialogs::waitForOpen(kTimeoutMs));
    EXPECT_TRUE(FileDialogs::cancel());
    ui->join();
    EXPECT_EQ(result, FALSE);
    // A zero error code is how a caller tells a cancelled dialog from a failed one, since both
    // return FALSE.
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_EQ(std::u16string(file), u"keep");
    // The dialog is already closed, so there is nothing left to cancel.
    EXPECT_FALSE(FileDialogs::cancel());
}

TEST_F(FileDialogTest, SecondFilterEntryAndTapsOnTheScreen) {
    // The filter index counts from 1, so 2 selects the text entry with *.txt.
    ofn.nFilterIndex = 2;
    ofn.lpstrInitialDir = u"\\Pics";
    open();
    auto shown = FileDialogs::waitForOpen(kTimeoutMs);
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->files, std::vector<std::u16string>{u"notes.txt"});
    ASSERT_TRUE(platform::Input::waitIdle(kTimeoutMs));
    // The dialog is the active window: find its Open button and its first file, on the row
    // below ".." and the folder "folder.bmp".
    HWND dialog = GetActiveWindow();
    // 24 + 36 + 9 = 69 skips two rows of 18 and lands in the middle of the third.
    POINT row{10, 24 + 2 * 18 + 9};
    // The stylus takes screen coordinates, so the point is converted from the dialog's client area
    // first.
    ClientToScreen(dialog, &row);
    platform::Input::stylusDown(row.x, row.y);
    platform::Input::stylusUp(row.x, row.y);
    // The tap is handled on the UI thread; without this wait the name box could be read before it
    // is filled.
    ASSERT_TRUE(platform::Input::waitIdle(kTimeoutMs));
    EXPECT_EQ(textOf(GetDlgItem(dialog, kNameBoxId)), u"notes.txt");
    RECT openButton;
    GetWindowRect(GetDlgItem(dialog, IDOK), &openButton);
    platform::Input::stylusDown(openButton.left + 5, openButton.top + 5);
    platform::Input::stylusUp(openButton.left + 5, openButton.top + 5);
    ui->join();
    EXPECT_EQ(result, TRUE);
    EXPECT_EQ(std::u16string(file), u"\\Pics\\notes.txt");
}

TEST_F(FileDialogTest, NameBoxOpensWhatIsTypedIntoItOnceItNamesAFile) {
    // With this flag an unknown name brings up a message box and leaves the dialog open, instead
    // of being returned as the answer.
    ofn.Flags |= OFN_FILEMUSTEXIST;
    open();
    ASSERT_TRUE(FileDialogs::waitForOpen(kTimeoutMs));
    ASSERT_TRUE(platform::Input::waitIdle(kTimeoutMs));
    const std::u16string missing = u"\\Pics\\missing.jpg";
    ASSERT_TRUE(platform::Input::typeText(missing));
    platform::Input::pressKey(VK_RETURN);
    ASSERT_TRUE(platform::MessageBoxes::waitForOpen(kTimeoutMs)) << "a name of no file, unsaid";
    ASSERT_TRUE(platform::MessageBoxes::answer(IDOK));
    ASSERT_TRUE(platform::Input::waitIdle(kTimeoutMs));
    ASSERT_TRUE(FileDialogs::waitForOpen(0)) << "a name of no file closed the dialog";
    // The rejected text stays in the box, so one backspace per character, 17 here, erases it
    // before the new path is typed.
    ASSERT_TRUE(
        platform::Input::typeText(std::u16string(missing.size(), u'\b') + u"\\other dir\\PIC.jpg"));
    platform::Input::pressKey(VK_RETURN);
    ui->join();
    EXPECT_EQ(result, TRUE);
    EXPECT_EQ(std::u16string(file), u"\\other dir\\PIC.jpg");
    EXPECT_EQ(ofn.nFileOffset, 11);
}

struct TypedPath {
    const char* name;
    std::u16string answer;
    std::u16string returned;  // empty: refused, and the dialog stays open
};

void PrintTo(const TypedPath& row, std::ostream* os) { *os << row.name; }

// Combines the dialog fixture with a parameter, so each row gets its own scratch folder and
// request.
class TypedPathTest : public FileDialogTest, public ::testing::WithParamInterface<TypedPath> {};

TEST_P(TypedPathTest, FullDevicePathOfAnExistingFileIsReturnedAsTyped) {
    open();
    ASSERT_TRUE(FileDialogs::waitForOpen(kTimeoutMs));
    const bool chosen = FileDialogs::choose(GetParam().answer);
    EXPECT_EQ(chosen, !GetParam().returned.empty());
    // A refused answer leaves the dialog open, so it has to be cancelled here or the join below
    // would never return.
    if (!chosen) {
        EXPECT_TRUE(FileDialogs::waitForOpen(0));
        EXPECT_TRUE(FileDialogs::cancel());
    }
    ui->join();
    EXPECT_EQ(result, chosen ? TRUE : FALSE);
    // After a refusal both strings are empty: the buffer began empty and cancelling does not write
    // to it.
    EXPECT_EQ(std::u16string(file), GetParam().returned);
    EXPECT_EQ(FileDialogs::shown().at(0).chosen, GetParam().returned);
}

// Case is kept as typed, while doubled or forward slashes and "." parts are reduced to single
// backslashes. A full path may name a file the filter hides, such as Notes.txt, but a relative
// path is refused even though the file exists.
INSTANTIATE_TEST_SUITE_P(
    Rows, TypedPathTest,
    ::testing::Values(
        TypedPath{"OtherFolderInTheTypedCase", u"\\other dir\\PIC.jpg", u"\\other dir\\PIC.jpg"},
        TypedPath{"FileTheFilterLeavesOut", u"\\PICS\\Notes.txt", u"\\PICS\\Notes.txt"},
        TypedPath{"MountedFlashDisk", u"\\FlashDisk\\pic.jpg", u"\\FlashDisk\\pic.jpg"},
        TypedPath{"FlashDiskInOtherCase", u"\\flashdisk\\pic.jpg", u"\\flashdisk\\pic.jpg"},
        TypedPath{"DoubledAndForwardSlashesAndDots", u"\\\\.\\FlashDisk/pic.jpg",
                  u"\\FlashDisk\\pic.jpg"},
        TypedPath{"MissingFile", u"\\Pics\\missing.jpg", u""},
        TypedPath{"Folder", u"\\Pics\\folder.bmp", u""}, TypedPath{"Root", u"\\", u""},
        TypedPath{"RelativePathIsNoListedName", u"Pics\\b.jpg", u""}),
    [](const auto& info) { return std::string(info.param.name); });

// The first path climbs above the device root and comes back down into it by the scratch folder's
// own name. On the host it leads to a real file, which the assertion below confirms, so the
// refusal cannot be due to a missing file.
TEST_F(FileDialogTest, PathsTheDeviceCannotReachNameNoFile) {
    const std::u16string outside =
        u"\\..\\" + platform::toUtf16(root.filename().string()) + u"\\Pics\\b.jpg";
    ASSERT_TRUE(fs::exists(root / ".." / root.filename() / "Pics" / "b.jpg"));
    setFlashDiskMounted(false);
    open();
    ASSERT_TRUE(FileDialogs::waitForOpen(kTimeoutMs));
    EXPECT_FALSE(FileDialogs::choose(outside));
    EXPECT_FALSE(FileDialogs::choose(u"\\FlashDisk\\pic.jpg"));
    // The same open dialog accepts the path once the partition is back, so the mount state is
    // looked up at each choice and not when the dialog opens.
    setFlashDiskMounted(true);
    EXPECT_TRUE(FileDialogs::choose(u"\\FlashDisk\\pic.jpg"));
    ui->join();
    EXPECT_EQ(std::u16string(file), u"\\FlashDisk\\pic.jpg");
}

TEST_F(FileDialogTest, ChosenPathLongerThanTheBufferFails) {
    // \Pics\b.jpg needs 11 characters and a terminator, 12 in all, so 10 is too few. The choice
    // itself is still accepted; the failure shows only in what GetOpenFileNameW returns.
    ofn.nMaxFile = 10;
    open();
    ASSERT_TRUE(FileDialogs::waitForOpen(kTimeoutMs));
    ASSERT_TRUE(FileDialogs::choose(u"b.jpg"));
    ui->join();
    EXPECT_EQ(result, FALSE);
    EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
}

// Calls GetOpenFileNameW directly on the test thread, which works only because a refused request
// returns at once without waiting for a user.
TEST_F(FileDialogTest, RefusesBadRequestsWithoutShowingAnything) {
    ofn.lStructSize = 8;
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), CDERR_STRUCTSIZE);
    // The size is made valid again so that the next refusal can only come from the null buffer.
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFile = nullptr;
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), CDERR_INITIALIZATION);
    EXPECT_TRUE(FileDialogs::shown().empty());
}

// A start folder that does not exist is no error: the dialog still opens, with an empty file list.
TEST_F(FileDialogTest, MissingDirectoryListsNothing) {
    ofn.lpstrInitialDir = u"\\Nowhere";
    open();
    auto shown = FileDialogs::waitForOpen(kTimeoutMs);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->files.empty());
    FileDialogs::cancel();
}

}  // namespace

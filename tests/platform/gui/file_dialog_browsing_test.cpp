// Browsing in the file-open dialog as a user of the touch screen does: a folder of 200 pictures
// and nested sub-folders, every file reached by the stylus (rows, scroll bar arrows, track and
// thumb, dragging the rows) and by the keys (arrows, page keys, Home, End), folders opened by a
// tap, by Enter and by a typed path, and ".." going up.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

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
using platform::Input;

constexpr char16_t kFilter[] = u"image file\0*.bmp;*.jpg;*.png;*.gif\0";
constexpr int kNameBoxId = 0x480;
constexpr int kListId = 0x460;
constexpr int kRowHeight = 18;
constexpr int kScrollBarWidth = 14;
constexpr int kPictures = 200;

std::u16string pictureName(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "pic%03d.bmp", i);
    return platform::toUtf16(name);
}

class FileDialogBrowsingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(root / "Big" / "Sub A" / "Inner");
        fs::create_directories(root / "Big" / "sub b");
        fs::create_directories(root / "FlashDisk");
        for (int i = kPictures - 1; i >= 0; --i)
            std::ofstream(root / "Big" / platform::toUtf8(pictureName(i))) << "x";
        std::ofstream(root / "Big" / "notes.txt") << "x";
        std::ofstream(root / "Big" / "Sub A" / "Inner" / "deep.png") << "x";
        platform::StorageManager::configure(platform::StorageManager::defaultStores());
        platform::DeviceFolder::setRoot(root);
        FileDialogs::clear();
        ofn.lStructSize = sizeof ofn;
        ofn.lpstrFilter = kFilter;
        ofn.lpstrFile = file;
        ofn.nMaxFile = 260;
        ofn.lpstrInitialDir = u"\\Big";
        ofn.Flags = OFN_HIDEREADONLY;
    }
    void TearDown() override {
        if (FileDialogs::waitForOpen(0)) FileDialogs::cancel();
        ui.reset();
        platform::StorageManager::configure(platform::StorageManager::defaultStores());
        platform::DeviceFolder::setRoot({});
    }

    void open() {
        ui = std::make_unique<UiThread>([this] { result = GetOpenFileNameW(&ofn); });
        ASSERT_TRUE(FileDialogs::waitForOpen(kTimeoutMs));
        settle();
        dialog = GetActiveWindow();
        ASSERT_TRUE(GetWindowRect(GetDlgItem(dialog, kListId), &list));
    }
    static void settle() { ASSERT_TRUE(Input::waitIdle(kTimeoutMs)); }
    void tap(int x, int y) {
        Input::stylusDown(x, y);
        Input::stylusUp(x, y);
        settle();
    }
    void key(UINT virtualKey) {
        Input::pressKey(virtualKey);
        settle();
    }
    // Screen point inside visible row `row` of the list, away from the scroll bar.
    POINT rowPoint(int row) const {
        return POINT{list.left + 30, list.top + row * kRowHeight + kRowHeight / 2};
    }
    void tapRow(int row) {
        const POINT p = rowPoint(row);
        tap(p.x, p.y);
    }
    int visibleRows() const { return (list.bottom - list.top) / kRowHeight; }
    int scrollBarX() const { return list.right - kScrollBarWidth / 2; }
    std::u16string nameBox() const {
        WCHAR text[260] = u"";
        GetWindowTextW(GetDlgItem(dialog, kNameBoxId), text, 260);
        return text;
    }
    std::u16string directory() const { return FileDialogs::waitForOpen(0)->directory; }

    // The rows of \Big: "..", the two folders, then the pictures.
    static std::u16string bigRow(int index) {
        if (index == 0) return u"..";
        if (index == 1) return u"Sub A";
        if (index == 2) return u"sub b";
        return pictureName(index - 3);
    }
    static constexpr int kBigRows = kPictures + 3;

    // A folder of its own for every run, so that runs of one test side by side never share it.
    testsupport::TemporaryFolder scratch;
    const fs::path root = scratch.path();
    WCHAR file[260] = u"";
    OPENFILENAMEW ofn{};
    std::atomic<BOOL> result{-1};
    std::unique_ptr<UiThread> ui;
    HWND dialog = nullptr;
    RECT list{};
};

TEST_F(FileDialogBrowsingTest, ListsTheParentRowAndFoldersBeforeFiles) {
    open();
    const auto shown = FileDialogs::waitForOpen(0);
    EXPECT_EQ(shown->initialDirectory, u"\\Big");
    EXPECT_EQ(shown->directory, u"\\Big");
    EXPECT_EQ(shown->folders, (std::vector<std::u16string>{u"Sub A", u"sub b"}));
    ASSERT_EQ(shown->files.size(), static_cast<std::size_t>(kPictures));
    EXPECT_EQ(shown->files.front(), u"pic000.bmp");
    EXPECT_EQ(shown->files.back(), u"pic199.bmp");
    EXPECT_GT(kBigRows, visibleRows()) << "the folder must not fit, or nothing scrolls";
    for (int row = 0; row < 3; ++row) {
        key(VK_DOWN);
        EXPECT_EQ(nameBox(), bigRow(row));
    }
}

TEST_F(FileDialogBrowsingTest, EveryFileIsReachedWithTheArrowKeysAndEnterOpensIt) {
    open();
    for (int index = 0; index < kBigRows; ++index) {
        key(VK_DOWN);
        ASSERT_EQ(nameBox(), bigRow(index)) << "after " << index + 1 << " presses";
    }
    key(VK_DOWN);
    EXPECT_EQ(nameBox(), bigRow(kBigRows - 1)) << "Down at the end stays on the last row";
    // The selection was kept in view: the last visible row is the last file.
    tapRow(visibleRows() - 1);
    EXPECT_EQ(nameBox(), pictureName(kPictures - 1));
    for (int index = kBigRows - 2; index >= kBigRows - 30; --index) {
        key(VK_UP);
        ASSERT_EQ(nameBox(), bigRow(index));
    }
    key(VK_RETURN);
    ui->join();
    EXPECT_EQ(result, TRUE);
    EXPECT_EQ(std::u16string(file), u"\\Big\\" + bigRow(kBigRows - 30));
}

TEST_F(FileDialogBrowsingTest, PageKeysHomeAndEndMoveByWholePages) {
    open();
    const int page = visibleRows() - 1;
    key(VK_NEXT);
    EXPECT_EQ(nameBox(), bigRow(page));
    key(VK_NEXT);
    EXPECT_EQ(nameBox(), bigRow(2 * page));
    key(VK_PRIOR);
    EXPECT_EQ(nameBox(), bigRow(page));
    key(VK_TAB);  // Home and End move through the list from the list; in the box, the caret
    ASSERT_EQ(GetFocus(), GetDlgItem(dialog, kListId));
    key(VK_END);
    EXPECT_EQ(nameBox(), bigRow(kBigRows - 1));
    key(VK_NEXT);
    EXPECT_EQ(nameBox(), bigRow(kBigRows - 1));
    key(VK_PRIOR);
    EXPECT_EQ(nameBox(), bigRow(kBigRows - 1 - page));
    // The row shown first is the one Page Up selected.
    tapRow(0);
    EXPECT_EQ(nameBox(), bigRow(kBigRows - 1 - page));
    key(VK_HOME);
    EXPECT_EQ(nameBox(), u"..");
    tapRow(3);
    EXPECT_EQ(nameBox(), pictureName(0));
}

TEST_F(FileDialogBrowsingTest, EveryFileIsReachedByTappingRowsAndTheScrollBarTrack) {
    open();
    const int rows = visibleRows();
    const int maxTop = kBigRows - rows;
    std::vector<bool> reached(kPictures, false);
    int top = 0;
    while (true) {
        for (int row = 0; row < rows; ++row) {
            const int index = top + row;
            if (index < 3) continue;  // "..", and folders that a tap would open
            tapRow(row);
            ASSERT_EQ(nameBox(), bigRow(index)) << "row " << row << " with row " << top << " first";
            reached[static_cast<std::size_t>(index - 3)] = true;
        }
        if (top == maxTop) break;
        // Just above the down arrow: the track below the thumb, one page down.
        tap(scrollBarX(), list.bottom - kScrollBarWidth - 1);
        top = std::min(top + rows - 1, maxTop);
    }
    EXPECT_EQ(std::count(reached.begin(), reached.end(), true), kPictures);
    // Tapping the track above the thumb goes back a page.
    tap(scrollBarX(), list.top + kScrollBarWidth + 1);
    tapRow(0);
    EXPECT_EQ(nameBox(), bigRow(maxTop - (rows - 1)));
}

TEST_F(FileDialogBrowsingTest, ArrowsThumbAndRowDragsScroll) {
    open();
    const int rows = visibleRows();
    const int maxTop = kBigRows - rows;
    // Down arrow: one row.
    tap(scrollBarX(), list.bottom - kScrollBarWidth / 2);
    tap(scrollBarX(), list.bottom - kScrollBarWidth / 2);
    tapRow(1);
    EXPECT_EQ(nameBox(), bigRow(3));
    tap(scrollBarX(), list.top + kScrollBarWidth / 2);
    tapRow(2);
    EXPECT_EQ(nameBox(), bigRow(3));
    // The thumb (at the top of the track now that one row is scrolled) dragged far below the
    // list, then back into it: the stylus keeps the thumb, which stops at the track's end.
    const int thumbY = list.top + kScrollBarWidth + 2;
    Input::stylusDown(scrollBarX(), thumbY);
    Input::stylusMove(scrollBarX(), list.bottom + 200);
    Input::stylusUp(scrollBarX(), list.bottom + 200);
    settle();
    tapRow(rows - 1);
    EXPECT_EQ(nameBox(), bigRow(kBigRows - 1));
    // Dragging the rows down by five rows shows five earlier rows; the release selects nothing.
    const POINT from = rowPoint(2);
    Input::stylusDown(from.x, from.y);
    for (int step = 1; step <= 5; ++step) Input::stylusMove(from.x, from.y + step * kRowHeight);
    Input::stylusUp(from.x, from.y + 5 * kRowHeight);
    settle();
    EXPECT_EQ(nameBox(), bigRow(kBigRows - 1));
    tapRow(0);
    EXPECT_EQ(nameBox(), bigRow(maxTop - 5));
}

TEST_F(FileDialogBrowsingTest, FoldersOpenByTapEnterAndTypedPathAndDotDotGoesUp) {
    open();
    tapRow(1);  // "Sub A"
    EXPECT_EQ(directory(), u"\\Big\\Sub A");
    EXPECT_EQ(FileDialogs::waitForOpen(0)->folders, std::vector<std::u16string>{u"Inner"});
    EXPECT_TRUE(FileDialogs::waitForOpen(0)->files.empty());
    EXPECT_EQ(nameBox(), u"");
    key(VK_DOWN);
    key(VK_DOWN);
    EXPECT_EQ(nameBox(), u"Inner");
    key(VK_RETURN);
    EXPECT_EQ(directory(), u"\\Big\\Sub A\\Inner");
    EXPECT_EQ(FileDialogs::waitForOpen(0)->files, std::vector<std::u16string>{u"deep.png"});
    tapRow(0);  // ".."
    EXPECT_EQ(directory(), u"\\Big\\Sub A");
    ASSERT_TRUE(Input::typeText(u"\\BIG\\SUB B"));
    key(VK_RETURN);
    EXPECT_EQ(directory(), u"\\BIG\\SUB B");
    ASSERT_TRUE(Input::typeText(u".."));
    key(VK_RETURN);
    EXPECT_EQ(directory(), u"\\BIG");
    ASSERT_TRUE(Input::typeText(u"Sub A\\Inner"));
    key(VK_RETURN);
    EXPECT_EQ(directory(), u"\\BIG\\Sub A\\Inner") << "a path relative to the folder shown";
    ASSERT_TRUE(Input::typeText(u"\\BIG"));
    key(VK_RETURN);
    EXPECT_TRUE(FileDialogs::choose(u"pic007.BMP"));
    ui->join();
    EXPECT_EQ(std::u16string(file), u"\\BIG\\pic007.bmp");
}

TEST_F(FileDialogBrowsingTest, HostChoiceFollowsTheFolderShown) {
    open();
    tapRow(1);
    key(VK_PRIOR);
    key(VK_DOWN);
    key(VK_RETURN);  // "Inner"
    ASSERT_EQ(directory(), u"\\Big\\Sub A\\Inner");
    EXPECT_FALSE(FileDialogs::choose(u"pic000.bmp")) << "listed in \\Big, not here";
    EXPECT_FALSE(FileDialogs::choose(u"\\Big\\Sub A")) << "a folder is no file to choose";
    EXPECT_TRUE(FileDialogs::choose(u"DEEP.png"));
    ui->join();
    EXPECT_EQ(std::u16string(file), u"\\Big\\Sub A\\Inner\\deep.png");
}

TEST_F(FileDialogBrowsingTest, RootHasNoParentRowAndHidesADismountedPartition) {
    ofn.lpstrInitialDir = u"\\";
    open();
    EXPECT_EQ(directory(), u"\\");
    EXPECT_EQ(FileDialogs::waitForOpen(0)->folders,
              (std::vector<std::u16string>{u"Big", u"FlashDisk"}));
    key(VK_PRIOR);
    EXPECT_EQ(nameBox(), u"Big");
    ASSERT_TRUE(Input::typeText(std::u16string(3, u'\b') + u".."));
    key(VK_RETURN);
    EXPECT_EQ(directory(), u"\\") << "nothing lies above the root";
    FileDialogs::cancel();
    ui->join();

    HANDLE store = OpenStore(u"MSFlash");
    HANDLE partition = OpenPartition(store, u"Part00");
    ASSERT_TRUE(DismountPartition(partition));
    FileDialogs::clear();
    open();
    EXPECT_EQ(FileDialogs::waitForOpen(0)->folders, std::vector<std::u16string>{u"Big"});
    FileDialogs::cancel();
    ui->join();
    MountPartition(partition);
    CloseHandle(partition);
    CloseHandle(store);
}

TEST_F(FileDialogBrowsingTest, TextTypedAfterTabbingToTheListGoesToTheNameBox) {
    open();
    key(VK_TAB);
    ASSERT_EQ(GetFocus(), GetDlgItem(dialog, kListId));
    ASSERT_TRUE(Input::typeText(u"pic123.bmp"));
    settle();
    EXPECT_EQ(nameBox(), u"pic123.bmp");
    key(VK_RETURN);
    ui->join();
    EXPECT_EQ(std::u16string(file), u"\\Big\\pic123.bmp");
}

// Held down, a scroll arrow scrolls on until the stylus is lifted (it repeats after half a
// second, then ten times a second); held for three seconds it has scrolled on past its first
// step, and after the release it stays where it was.
TEST_F(FileDialogBrowsingTest, AHeldScrollArrowRepeats) {
    open();
    Input::stylusDown(scrollBarX(), list.bottom - kScrollBarWidth / 2);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    Input::stylusUp(scrollBarX(), list.bottom - kScrollBarWidth / 2);
    settle();
    // The first step alone would show row 1 first, and so row 4 (a picture) fourth.
    tapRow(3);
    const std::u16string picked = nameBox();
    EXPECT_NE(picked, bigRow(4)) << "the arrow did not repeat";
    EXPECT_NE(picked, bigRow(3)) << "the arrow did not scroll";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    tapRow(3);
    EXPECT_EQ(nameBox(), picked) << "the list scrolled on after the release";
}

TEST_F(FileDialogBrowsingTest, TheWheelScrollsTheListThreeRowsANotch) {
    open();
    const POINT over = rowPoint(1);
    Input::turnWheel(over.x, over.y, -2);
    settle();
    tapRow(0);
    EXPECT_EQ(nameBox(), bigRow(6));
    Input::turnWheel(over.x, over.y, 1);
    settle();
    tapRow(0);
    EXPECT_EQ(nameBox(), bigRow(3));
    Input::turnWheel(over.x, over.y, 100);
    settle();
    tapRow(3);
    EXPECT_EQ(nameBox(), bigRow(3)) << "the wheel stops at the first row";
    Input::turnWheel(list.left - 3, over.y, -1);  // beside the list
    settle();
    tapRow(4);
    EXPECT_EQ(nameBox(), bigRow(4));
}

TEST_F(FileDialogBrowsingTest, HomeAndEndInTheNameBoxMoveItsCaretNotTheList) {
    open();
    key(VK_DOWN);
    key(VK_DOWN);
    ASSERT_EQ(nameBox(), bigRow(1));
    key(VK_LEFT);
    key(VK_END);
    ASSERT_TRUE(Input::typeText(u"!"));
    key(VK_HOME);
    ASSERT_TRUE(Input::typeText(u"~"));
    settle();
    EXPECT_EQ(nameBox(), u"~" + bigRow(1) + u"!");
    key(VK_DOWN);
    EXPECT_EQ(nameBox(), bigRow(2)) << "the list kept its place";
}

struct UnmatchedRow {
    const char* name;
    DWORD flags;
    const char16_t* typed;
    const char16_t* chosen;  // null: the dialog stays open
    bool messageBox;
};

void PrintTo(const UnmatchedRow& row, std::ostream* os) { *os << row.name; }

class UnmatchedNameTest : public FileDialogBrowsingTest,
                          public ::testing::WithParamInterface<UnmatchedRow> {};

// A name that matches nothing is answered as the device's dialog answers it.
TEST_P(UnmatchedNameTest, IsAnsweredAsTheDialogsFlagsSay) {
    const UnmatchedRow& row = GetParam();
    ofn.Flags = row.flags;
    platform::MessageBoxes::clear();
    open();
    ASSERT_TRUE(Input::typeText(row.typed));
    key(VK_RETURN);
    if (row.chosen) {
        ui->join();
        EXPECT_TRUE(result);
        EXPECT_EQ(platform::toUtf8(file), platform::toUtf8(row.chosen));
        EXPECT_TRUE(platform::MessageBoxes::shown().empty());
        return;
    }
    const auto box = platform::MessageBoxes::waitForOpen(row.messageBox ? kTimeoutMs : 0);
    EXPECT_EQ(box.has_value(), row.messageBox);
    if (box) {
        EXPECT_NE(box->text.find(row.typed), std::u16string::npos) << platform::toUtf8(box->text);
        EXPECT_NE(box->text.find(u"not found"), std::u16string::npos);
        ASSERT_TRUE(platform::MessageBoxes::answer(IDOK));
        settle();
        EXPECT_EQ(nameBox(), row.typed) << "what was typed stays for mending";
    }
    ASSERT_TRUE(FileDialogs::waitForOpen(0)) << "the dialog closed";
    EXPECT_EQ(directory(), u"\\Big");
}

INSTANTIATE_TEST_SUITE_P(
    Rows, UnmatchedNameTest,
    ::testing::Values(UnmatchedRow{"NameIsTheAnswer", OFN_HIDEREADONLY, u"new.bmp",
                                   u"\\Big\\new.bmp", false},
                      UnmatchedRow{"FullPathIsTheAnswer", OFN_HIDEREADONLY, u"\\Gone\\x.png",
                                   u"\\Gone\\x.png", false},
                      UnmatchedRow{"MustExistSaysSoAndStays", OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                                   u"new.bmp", nullptr, true},
                      UnmatchedRow{"EmptyBoxDoesNothing", OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, u"",
                                   nullptr, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

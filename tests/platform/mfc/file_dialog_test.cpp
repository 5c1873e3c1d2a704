// CFileDialog: the framework's '|' filter handed to the platform as a NUL-separated list, the
// initial directory, and the chosen path, or nothing when cancelled.
#include <afxdlgs.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/file_dialogs.h"
#include "platform/files/temp_device_folder.h"

namespace {

// The strings of a NUL-separated list up to its empty string.
std::vector<std::u16string> entriesOf(LPCWSTR list) {
    std::vector<std::u16string> entries;
    // The copy is appended before the step, which reads its length: size() + 1 skips the string
    // and its NUL. For "ab", "c" and the empty end, the pointer stands at offsets 0, 3 and 5 and
    // stops there. The list must not be null.
    for (LPCWSTR at = list; *at != 0; at += entries.back().size() + 1) entries.emplace_back(at);
    return entries;
}

struct FilterCase {
    const char* name;
    LPCWSTR filter;
    std::vector<std::u16string> entries;
};

// GoogleTest finds this by argument-dependent lookup, so a failing case is shown by its name and
// not as raw bytes.
void PrintTo(const FilterCase& c, std::ostream* out) { *out << c.name; }

class FileDialogFilterTest : public testing::TestWithParam<FilterCase> {};

TEST_P(FileDialogFilterTest, BecomesPairsEndedByAnEmptyString) {
    const CFileDialog dialog(TRUE, nullptr, u"", OFN_HIDEREADONLY, GetParam().filter);
    // Has to be fatal, because entriesOf reads through the pointer straight away.
    ASSERT_NE(nullptr, dialog.m_ofn.lpstrFilter);
    EXPECT_EQ(GetParam().entries, entriesOf(dialog.m_ofn.lpstrFilter));
}

// A closing bar is optional, and the doubled bar in the last case must not add an empty entry:
// four strings go in and four come out.
INSTANTIATE_TEST_SUITE_P(
    Filters, FileDialogFilterTest,
    testing::Values(FilterCase{"WithoutTheLastBar",
                               u"image file|*.bmp;*.jpg;*.png;*.gif",
                               {u"image file", u"*.bmp;*.jpg;*.png;*.gif"}},
                    FilterCase{"WithTheLastBar", u"image file|*.bmp|", {u"image file", u"*.bmp"}},
                    FilterCase{"TwoEntries",
                               u"pictures|*.bmp|all|*.*||",
                               {u"pictures", u"*.bmp", u"all", u"*.*"}}),
    [](const testing::TestParamInfo<FilterCase>& info) { return info.param.name; });

TEST(FileDialogTest, NoFilterGivesNoList) {
    const CFileDialog dialog(TRUE);
    EXPECT_EQ(nullptr, dialog.m_ofn.lpstrFilter);
    EXPECT_EQ(sizeof(OPENFILENAMEW), dialog.m_ofn.lStructSize);
    EXPECT_EQ(static_cast<DWORD>(OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT), dialog.m_ofn.Flags);
}

class FileDialogRunTest : public testing::Test {
  protected:
    // The opened dialogs are recorded in static state, so they are cleared before each test. The
    // upper-case extension and the .txt file are there to test the filter's matching.
    void SetUp() override {
        platform::FileDialogs::clear();
        folder_.put("Pictures/sea.JPG", "x");
        folder_.put("Pictures/notes.txt", "x");
        folder_.put("Pictures/logo.bmp", "x");
    }

    // DoModal blocks its caller, so the user's part is played by a second thread that must be
    // running before the call. The join keeps that thread's expectations inside the test that
    // started it.
    INT_PTR run(CFileDialog& dialog, bool choose) {
        dialog.m_ofn.lpstrInitialDir = u"\\Pictures";
        std::thread user([choose] {
            const auto open = platform::FileDialogs::waitForOpen(5000);
            // A fatal assertion here leaves the lambda and not the test, so nothing is chosen when
            // no dialog has opened in time.
            ASSERT_TRUE(open.has_value());
            if (choose) {
                // Asked for in lower case on purpose: the test then expects the path spelled as
                // the file is stored, sea.JPG.
                EXPECT_TRUE(platform::FileDialogs::choose(u"sea.jpg"));
            } else {
                EXPECT_TRUE(platform::FileDialogs::cancel());
            }
        });
        const INT_PTR result = dialog.DoModal();
        user.join();
        return result;
    }

    testsupport::TempDeviceFolder folder_;
};

TEST_F(FileDialogRunTest, ListsWhatTheFilterMatchesAndGivesTheChosenPath) {
    CFileDialog dialog(TRUE, nullptr, u"", OFN_HIDEREADONLY, u"image file|*.bmp;*.jpg");
    EXPECT_EQ(IDOK, run(dialog, true));
    EXPECT_TRUE(dialog.GetPathName() == u"\\Pictures\\sea.JPG");
    EXPECT_TRUE(dialog.GetFileName() == u"sea.JPG");

    const auto shown = platform::FileDialogs::shown();
    // Guards the shown[0] reads that follow.
    ASSERT_EQ(1u, shown.size());
    EXPECT_EQ(u"\\Pictures", shown[0].initialDirectory);
    EXPECT_EQ((std::vector<std::u16string>{u"*.bmp", u"*.jpg"}), shown[0].patterns);
    // logo.bmp comes first although sea.JPG was put in earlier, and notes.txt matches neither
    // pattern.
    EXPECT_EQ((std::vector<std::u16string>{u"logo.bmp", u"sea.JPG"}), shown[0].files);
}

TEST_F(FileDialogRunTest, CancellingGivesNoPath) {
    CFileDialog dialog(TRUE, nullptr, u"", OFN_HIDEREADONLY, u"image file|*.bmp;*.jpg");
    EXPECT_EQ(IDCANCEL, run(dialog, false));
    EXPECT_TRUE(dialog.GetPathName().IsEmpty());
}

TEST(FileDialogTest, TheSaveDialogIsNotOffered) {
    platform::FileDialogs::clear();
    CFileDialog dialog(FALSE, u"bmp", u"out.bmp", 0, u"image file|*.bmp");
    // No user thread is needed, since the call is expected to return by itself without recording a
    // dialog.
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
    EXPECT_TRUE(platform::FileDialogs::shown().empty());
}

}  // namespace

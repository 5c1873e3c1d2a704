// The browse command: the file dialog it opens and what it does with the choice.
#include <gtest/gtest.h>

#include "platform/file_dialogs.h"
#include "platform/text.h"
#include "program_fixture.h"

namespace apptest {
namespace {

namespace fs = std::filesystem;

using platform::FileDialogs;

class BrowseTest : public ProgramFixture {
  protected:
    std::string browse() const {
        const emulator::PixelRect& r = emulator::kSkinButtons[0].rect;
        return "tap " + at((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
};

TEST_F(BrowseTest, DialogOpensInTheProgramsDirectoryWithTheImageFilter) {
    prepareDevice();
    for (const char* name : {"a.jpg", "b.PNG", "c.gif", "notes.txt", "d.jpeg", "e.bmp.old"})
        writeFile(programDirectory() / name, "x");
    fs::create_directory(programDirectory() / "folder.bmp");
    start();
    steps(browse());
    const auto dialog = FileDialogs::waitForOpen(10000);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->initialDirectory, u"\\Program Files\\Tindral\\");
    EXPECT_EQ(dialog->patterns,
              (std::vector<std::u16string>{u"*.bmp", u"*.jpg", u"*.png", u"*.gif"}));
    EXPECT_EQ(dialog->files, (std::vector<std::u16string>{u"a.jpg", u"b.PNG", u"c.gif", u"Down.bmp",
                                                          u"logo.bmp", u"Up.bmp"}));
    steps("cancel-file-dialog");
}

TEST_F(BrowseTest, CancellingChangesNothing) {
    start();
    steps(browse() + "\ncancel-file-dialog");
    EXPECT_EQ(pathFieldText(), u"\\Program Files\\Tindral\\logo.bmp");
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(FileDialogs::shown().size(), 1u);
}

struct Choice {
    const char* name;
    std::string programPath;
    const char* chosen;    // as given to the dialog
    std::u16string field;  // what the field shows afterwards
};

class ChoiceTest : public BrowseTest, public testing::WithParamInterface<Choice> {};

TEST_P(ChoiceTest, AcceptedPathGoesIntoTheField) {
    options.programPath = GetParam().programPath;
    prepareDevice();
    writeFile(programDirectory() / "pic.jpg", "x");
    start();
    steps(browse() + "\nchoose " + GetParam().chosen);
    EXPECT_EQ(pathFieldText(), GetParam().field);
    EXPECT_TRUE(boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Rows, ChoiceTest,
                         testing::Values(Choice{"ProgramDirectory", emulator::kDefaultProgramPath,
                                                "pic.jpg", u"\\Program Files\\Tindral\\pic.jpg"},
                                         Choice{"AnyCaseOfTheName", emulator::kDefaultProgramPath,
                                                "LOGO.BMP", u"\\Program Files\\Tindral\\logo.bmp"},
                                         Choice{"OtherCaseFlashDisk", "\\flashdisk\\T.exe",
                                                "pic.jpg", u"\\flashdisk\\pic.jpg"},
                                         Choice{"FlashDiskDeeper",
                                                "\\Storage Card\\FlashDisk\\T.exe", "pic.jpg",
                                                u"\\Storage Card\\FlashDisk\\pic.jpg"}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace apptest

// The browse command: the file dialog it opens and what it does with the choice.
#include <gtest/gtest.h>

#include "platform/file_dialogs.h"
#include "platform/text.h"
#include "program_fixture.h"

namespace apptest {
namespace {

namespace fs = std::filesystem;

using platform::FileDialogs;

// Taps the first skin button, at the centre of its rectangle, and checks the file dialog that
// opens and what the path field shows once it is closed. The tests drive the program by script
// steps and read the outcome from the dialog's record, the field and the list of message boxes.
// Device files must be in place before the program starts, so prepareDevice and writeFile come
// ahead of start. One parameterised suite covers accepted choices, the other full paths typed into
// the dialog.
class BrowseTest : public ProgramFixture {
  protected:
    std::string browse() const {
        const emulator::PixelRect& r = emulator::kSkinButtons[0].rect;
        return "tap " + at((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
};

TEST_F(BrowseTest, DialogOpensInTheProgramsDirectoryWithTheImageFilter) {
    prepareDevice();
    // Each name tries the filter in its own way: "b.PNG" matches in another case, "d.jpeg" has an
    // extension outside the patterns, and "e.bmp.old" has ".bmp" only in its middle.
    for (const char* name : {"a.jpg", "b.PNG", "c.gif", "notes.txt", "d.jpeg", "e.bmp.old"})
        writeFile(programDirectory() / name, "x");
    // A directory whose name fits the pattern; it must not turn up among the files.
    fs::create_directory(programDirectory() / "folder.bmp");
    start();
    steps(browse());
    const auto dialog = FileDialogs::waitForOpen(10000);
    // Stops the test here if no dialog opened in time, because the checks below dereference the
    // result.
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->initialDirectory, u"\\Program Files\\Tindral\\");
    EXPECT_EQ(dialog->patterns,
              (std::vector<std::u16string>{u"*.bmp", u"*.jpg", u"*.png", u"*.gif"}));
    // Sorted without regard to case: by character code, "Down.bmp" and "Up.bmp" would come before
    // "a.jpg". The three .bmp files are not written by this test but are there already.
    EXPECT_EQ(dialog->files, (std::vector<std::u16string>{u"a.jpg", u"b.PNG", u"c.gif", u"Down.bmp",
                                                          u"logo.bmp", u"Up.bmp"}));
    steps("cancel-file-dialog");
}

TEST_F(BrowseTest, CancellingChangesNothing) {
    start();
    steps(browse() + "\ncancel-file-dialog");
    EXPECT_EQ(pathFieldText(), u"\\Program Files\\Tindral\\logo.bmp");
    EXPECT_TRUE(boxes().empty());
    // A cancelled dialog still counts as shown, which proves that the tap reached the browse
    // button.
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
    // The program's path decides its directory, so it is set before the device is prepared and the
    // picture written.
    options.programPath = GetParam().programPath;
    prepareDevice();
    writeFile(programDirectory() / "pic.jpg", "x");
    start();
    steps(browse() + "\nchoose " + GetParam().chosen);
    EXPECT_EQ(pathFieldText(), GetParam().field);
    EXPECT_TRUE(boxes().empty());
}

// "LOGO.BMP" comes back as "logo.bmp", in the file's own spelling and not the typed one. The last
// two rows run the program from directories whose paths resemble the flash disk's without starting
// with "\FlashDisk", and their pictures are accepted without a warning.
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

// A full device path typed into the dialog comes back with the case it was typed in, so the
// byte-wise test of its first ten characters sees what the user typed.
struct TypedPicture {
    const char* name;
    std::u16string path;  // created in the device folder, then typed into the dialog
    bool refused;
};

class TypedPictureTest : public BrowseTest, public testing::WithParamInterface<TypedPicture> {};

TEST_P(TypedPictureTest, PicturesUnderTheFlashDiskPrefixAreRefused) {
    prepareDevice();
    // The picture has to exist under the emulated device's folder on the host, so its directories
    // are created first.
    const fs::path picture = hostPath(GetParam().path);
    fs::create_directories(picture.parent_path());
    writeFile(picture, "x");
    start();
    steps(browse() + "\nchoose " + platform::toUtf8(GetParam().path));
    // Accepted paths must reach the field exactly as typed, with no box shown.
    if (!GetParam().refused) {
        EXPECT_TRUE(boxes().empty());
        EXPECT_EQ(pathFieldText(), GetParam().path);
        return;
    }
    const auto shown = boxes();
    // Asserted, not just expected, since the lines below read the first record.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].owner, mainWindow());
    EXPECT_EQ(shown[0].text, kFlashDiskWarning);
    EXPECT_EQ(shown[0].caption, u"Warning");
    EXPECT_EQ(shown[0].style, 0x30u);  // MB_ICONEXCLAMATION with MB_OK
    // The warning is answered before the field is read; a refusal leaves the field empty and does
    // not bring back the earlier path.
    steps("answer ok");
    EXPECT_EQ(pathFieldText(), u"");
}

// "\FlashDisk" is exactly ten characters long, so "\FlashDiskCopy\pic.jpg" is refused along with
// the real directory. "\flashdisk" differs in case, and "\Storage Card\FlashDisk" begins
// differently, so both pass.
INSTANTIATE_TEST_SUITE_P(
    Rows, TypedPictureTest,
    testing::Values(TypedPicture{"FlashDisk", u"\\FlashDisk\\pic.jpg", true},
                    TypedPicture{"FlashDiskInOtherCase", u"\\flashdisk\\pic.jpg", false},
                    TypedPicture{"FlashDiskDeeper", u"\\Storage Card\\FlashDisk\\pic.jpg", false},
                    TypedPicture{"FlashDiskCopy", u"\\FlashDiskCopy\\pic.jpg", true}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace apptest

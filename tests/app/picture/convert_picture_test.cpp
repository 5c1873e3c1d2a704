// The conversion of pictures into boot picture files, through a main dialog whose start-up only
// converts: sizes and header fields, pixel values and their order, the bad-file message and the
// replacing of an earlier output.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include "imaging.h"
#include "picture_fixture.h"
#include "shell/tindral_dlg.h"
#include "test_pictures.h"

namespace picturetest {
namespace {

using namespace imagingtest;

constexpr char16_t kSource[] = u"\\My Documents\\sea.jpg";
constexpr char16_t kOutput[] = u"\\My Documents\\sea.jpg.tmp";
const std::u16string kBadFileText = u"File does not exist or is not correct format";

// The main dialog with a start-up that converts one picture and closes.
class ConvertingDialog : public CTindralDlg {
  public:
    ConvertingDialog(const CString& source, const CString& output)
        : source_(source), output_(output) {}
    BOOL converted = FALSE;
    HWND window = nullptr;

  protected:
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        window = m_hWnd;
        converted = ConvertPicture(source_, output_);
        EndDialog(IDOK);
        return FALSE;
    }

  private:
    CString source_;
    CString output_;
};

class ConvertPictureTest : public PictureFixture {
  protected:
    // Converts kSource (or `source`) to kOutput; a message box, should one come, is answered
    // with OK and kept in `shown`.
    BOOL convert(const std::u16string& source = kSource) {
        platform::MessageBoxes::clear();
        platform::MessageBoxes::queueAnswer(IDOK);
        ConvertingDialog dialog(CString(source.c_str()), CString(kOutput));
        dialog.DoModal();
        window = dialog.window;
        shown = boxes();
        platform::MessageBoxes::clear();
        return dialog.converted;
    }
    BootPicture output() const { return parseBootPicture(read(kOutput)); }

    std::vector<platform::MessageBoxRecord> shown;
    HWND window = nullptr;
};

TEST_F(ConvertPictureTest, WritesHeaderAndSizeOfThePlacedPicture) {
    struct Row {
        const char* name;
        std::string bytes;
        std::int32_t width;
        std::int32_t height;
        std::size_t fileSize;
    };
    const Row rows[] = {
        {"jpeg 100 x 50 kept", encodeJpeg(quadrants(100, 50)), 100, 50, 10'054},
        {"png 640 x 480 to the width", encodePng(quadrants(640, 480)), 240, 180, 86'454},
        {"gif 240 x 320 to the usable height", encodeGif(quadrants(240, 320)), 215, 287, 123'464},
        {"24-bit bmp 480 x 640", encodeBmp(quadrants(480, 640)), 215, 287, 123'464},
    };
    for (const Row& row : rows) {
        put(kSource, row.bytes);
        ASSERT_TRUE(convert()) << row.name;
        EXPECT_TRUE(shown.empty()) << row.name;
        const BootPicture p = output();
        EXPECT_EQ(p.bytes, row.fileSize) << row.name;
        EXPECT_EQ(p.type, 0x4D42) << row.name;
        EXPECT_EQ(p.fileSize, row.fileSize) << row.name;
        EXPECT_EQ(p.reserved, 0u) << row.name;
        EXPECT_EQ(p.pixelOffset, 54u) << row.name;
        EXPECT_EQ(p.infoSize, 40u) << row.name;
        EXPECT_EQ(p.width, row.width) << row.name;
        EXPECT_EQ(p.height, row.height) << row.name;
        EXPECT_EQ(p.planes, 1) << row.name;
        EXPECT_EQ(p.bitCount, 16) << row.name;
        EXPECT_EQ(p.compression, 0u) << row.name;
        EXPECT_EQ(p.imageSize, row.fileSize - 54) << row.name;
        for (std::uint32_t field : p.tail) EXPECT_EQ(field, 0u) << row.name;
    }
}

TEST_F(ConvertPictureTest, StoresPure565ColoursLittleEndian) {
    struct Row {
        const char* name;
        Rgba colour;
        std::uint16_t value;
    };
    const Row rows[] = {
        {"red", kRed, 0xF800},     {"green", kGreen, 0x07E0}, {"blue", kBlue, 0x001F},
        {"white", kWhite, 0xFFFF}, {"black", kBlack, 0x0000},
    };
    for (const Row& row : rows) {
        put(kSource, encodePng(TestImage(30, 20, row.colour)));
        ASSERT_TRUE(convert()) << row.name;
        const BootPicture p = output();
        ASSERT_EQ(p.bytes, 54u + 30 * 20 * 2) << row.name;
        EXPECT_EQ(p.data[54], row.value & 0xFF) << row.name;
        EXPECT_EQ(p.data[55], row.value >> 8) << row.name;
        int wrong = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x) wrong += p.pixel(x, y) != row.value;
        EXPECT_EQ(wrong, 0) << row.name;
    }
}

TEST_F(ConvertPictureTest, StoresTopRowFirstWithoutRowPadding) {
    // An odd width: a padded row would shift every later row by two bytes.
    put(kSource, encodePng(quadrants(101, 51)));
    ASSERT_TRUE(convert());
    const BootPicture p = output();
    ASSERT_EQ(p.width, 101);
    ASSERT_EQ(p.height, 51);
    ASSERT_EQ(p.bytes, 54u + 101 * 51 * 2);
    struct Corner {
        int x, y;
        std::uint16_t value;
    };
    const Corner corners[] = {{0, 0, 0xF800},    {100, 0, 0x07E0}, {0, 50, 0x001F},
                              {100, 50, 0xFFFF}, {49, 24, 0xF800}, {51, 24, 0x07E0},
                              {49, 26, 0x001F}};
    for (const Corner& c : corners)
        EXPECT_EQ(p.pixel(c.x, c.y), c.value) << "pixel " << c.x << "," << c.y;
}

TEST_F(ConvertPictureTest, RefusesWhatIsNoPictureWithItsMessage) {
    const std::string png = encodePng(quadrants(40, 40));
    struct Row {
        const char* name;
        std::u16string source;
        std::string bytes;  // written to the source unless it is "missing"
    };
    const Row rows[] = {
        {"text named .jpg", u"\\My Documents\\notes.jpg", "Not a picture, only words.\r\n"},
        {"truncated png", u"\\My Documents\\cut.png", png.substr(0, png.size() - 30)},
        {"missing file", u"\\My Documents\\gone.jpg", "missing"},
    };
    for (const Row& row : rows) {
        if (row.bytes != "missing") put(row.source, row.bytes);
        EXPECT_FALSE(convert(row.source)) << row.name;
        ASSERT_EQ(shown.size(), 1u) << row.name;
        EXPECT_EQ(shown[0].text, kBadFileText) << row.name;
        EXPECT_EQ(shown[0].caption, std::u16string(AfxGetAppName())) << row.name;
        EXPECT_EQ(shown[0].caption, u"Tindral") << row.name;
        EXPECT_EQ(shown[0].style, static_cast<UINT>(MB_OK)) << row.name;
        EXPECT_EQ(shown[0].owner, window) << row.name;
        EXPECT_FALSE(exists(kOutput)) << row.name;
    }
}

TEST_F(ConvertPictureTest, ReplacesAnEarlierOutput) {
    put(kOutput, std::string(200'000, 'x'));
    put(kSource, encodePng(TestImage(30, 20, kRed)));
    ASSERT_TRUE(convert());
    EXPECT_EQ(output().bytes, 54u + 30 * 20 * 2);
    put(kSource, encodeGif(TestImage(10, 10, kBlue)));
    ASSERT_TRUE(convert());
    const BootPicture p = output();
    EXPECT_EQ(p.bytes, 54u + 10 * 10 * 2);
    EXPECT_EQ(p.pixel(9, 9), 0x001F);
}

TEST_F(ConvertPictureTest, OutputThatCannotBeCreatedFailsSilently) {
    put(kSource, encodePng(TestImage(30, 20, kRed)));
    platform::MessageBoxes::clear();
    ConvertingDialog dialog(CString(kSource), CString(u"\\No Such Folder\\sea.jpg.tmp"));
    dialog.DoModal();
    EXPECT_FALSE(dialog.converted);
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(read(kSource).size(), encodePng(TestImage(30, 20, kRed)).size())
        << "the source is never changed";
}

// Every conversion leaves COM as it found it on the thread: the thread's next initialisation
// is again the first (S_OK, not S_FALSE), whether the picture was written, refused, or had no
// place to go. A conversion that kept COM initialised would add a count on the user-interface
// thread with every picture it converted.
TEST_F(ConvertPictureTest, LeavesComUninitialisedWhateverTheOutcome) {
    put(kSource, encodePng(TestImage(30, 20, kRed)));
    put(u"\\My Documents\\notes.jpg", "Not a picture, only words.\r\n");
    struct Row {
        const char* name;
        std::u16string source;
        std::u16string output;
        BOOL converted;
    };
    const Row rows[] = {
        {"written", kSource, kOutput, TRUE},
        {"no picture", u"\\My Documents\\notes.jpg", kOutput, FALSE},
        {"output cannot be created", kSource, u"\\No Such Folder\\sea.jpg.tmp", FALSE},
    };
    for (const Row& row : rows) {
        platform::MessageBoxes::clear();
        platform::MessageBoxes::queueAnswer(IDOK);
        ConvertingDialog dialog(CString(row.source.c_str()), CString(row.output.c_str()));
        dialog.DoModal();
        platform::MessageBoxes::clear();
        EXPECT_EQ(dialog.converted, row.converted) << row.name;
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK) << row.name;
        CoUninitialize();
    }
}

// The host refuses writes past `bytes` of any file for as long as the object lives (the file
// size limit, with its signal ignored so that the write fails with EFBIG instead).
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        const rlimit limited{bytes, previous_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit previous_{};
    void (*previousHandler_)(int);
};

TEST_F(ConvertPictureTest, AWriteErrorLeavesThePartlyWrittenFileInPlace) {
    put(kSource, encodePng(TestImage(30, 20, kRed)));
    BOOL converted = TRUE;
    {
        const FileSizeLimit limit(600);  // the headers and 9.1 of the 20 rows of 60 bytes
        converted = convert();
    }
    EXPECT_FALSE(converted);
    EXPECT_TRUE(shown.empty()) << "no message";
    const std::vector<std::uint8_t> left = read(kOutput);
    ASSERT_EQ(left.size(), 600u) << "the part written stays";
    const BootPicture p = parseBootPicture(left);
    EXPECT_EQ(p.type, 0x4D42);
    EXPECT_EQ(p.width, 30);
    EXPECT_EQ(p.pixel(29, 8), 0xF800);
}

// A larger screen: the placement follows the screen (480 x 640, usable height 594), but the
// picture is drawn into the 240 x 320 conversion surface all the same, so only the part inside
// it carries the picture.
class ConvertOnALargerScreenTest : public ConvertPictureTest {
  protected:
    void SetUp() override {
        options.screen = {480, 640};
        ConvertPictureTest::SetUp();
    }
};

TEST_F(ConvertOnALargerScreenTest, TheConversionSurfaceStays240By320) {
    // 480 x 400 fits unchanged: placed at (0, 94), so the surface holds its columns 0 to 239
    // and its rows 0 to 225.
    put(kSource, encodePng(TestImage(480, 400, kRed)));
    ASSERT_TRUE(convert());
    const BootPicture p = output();
    ASSERT_EQ(p.width, 480);
    ASSERT_EQ(p.height, 400);
    ASSERT_EQ(p.bytes, 54u + 480 * 400 * 2);
    EXPECT_EQ(p.pixel(0, 0), 0xF800);
    EXPECT_EQ(p.pixel(239, 225), 0xF800);
    int outside = 0;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 480; ++x)
            if ((x >= 240 || y >= 226) && p.pixel(x, y) == 0xF800) ++outside;
    EXPECT_EQ(outside, 0) << "picture pixels beyond the 240 x 320 surface";
}

}  // namespace
}  // namespace picturetest

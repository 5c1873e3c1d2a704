// The imaging factory: decoders chosen by content, the colour spaces and sample depths a user's
// pictures come in, camera photos decoded at a reduced scale, sizes, bad files, and drawing
// scaled, clipped and blended into a device context.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <cstdio>
#include <functional>
#include <random>
#include <string>

#include "imaging.h"
#include "platform/files/temp_device_folder.h"
#include "platform/screen.h"
#include "test_pictures.h"

namespace {

using namespace imagingtest;

// A 32-bit top-down DIB section selected into a memory DC, filled with one colour.
class Canvas {
  public:
    // Builds the DIB with a negative height, so row 0 of the memory is the top row and pixel (x,
    // y) lies at y * width + x. At 32 bits a row needs no padding, which is why no separate stride
    // is kept.
    Canvas(int width, int height, Rgba fill) : width_(width) {
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        bitmap_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
        dc_ = CreateCompatibleDC(nullptr);
        // The object that was selected before is kept because a bitmap can't be deleted while a DC
        // still holds it; the destructor puts this one back first.
        previous_ = SelectObject(dc_, reinterpret_cast<HGDIOBJ>(bitmap_));
        // A pixel is 0x00RRGGBB: a fill of {255, 0, 0} is stored as 0x00FF0000. The top byte stays
        // 0, and at() doesn't read it.
        for (int i = 0; i < width * height; ++i)
            pixels()[i] = std::uint32_t(fill.r) << 16 | std::uint32_t(fill.g) << 8 | fill.b;
    }
    ~Canvas() {
        // The order matters: deselect the bitmap, delete the DC, then delete the bitmap, which
        // also frees the memory behind bits_.
        SelectObject(dc_, previous_);
        DeleteDC(dc_);
        DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap_));
    }
    // A copy would hold the same handles, and the second destructor would delete them again.
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    HDC dc() const { return dc_; }
    // Reads straight from the DIB's memory. The alpha is reported as 255 whatever the top byte
    // holds, and x and y must lie inside the canvas, as nothing here checks them.
    Rgba at(int x, int y) const {
        const std::uint32_t p = pixels()[y * width_ + x];
        return Rgba{std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p), 255};
    }

  private:
    std::uint32_t* pixels() const { return static_cast<std::uint32_t*>(bits_); }
    int width_;
    HBITMAP bitmap_ = nullptr;
    HDC dc_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    // Set by CreateDIBSection and owned by bitmap_, so it must not be freed separately or used
    // after the bitmap is deleted.
    void* bits_ = nullptr;
};

// Leaves the alpha out, since near() compares just the three colours.
std::string describe(const Rgba& c) {
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

// Each channel within `tolerance` of the expected one.
testing::AssertionResult near(const Rgba& actual, const Rgba& expected, int tolerance) {
    // The channels are promoted to int before the subtraction, so a difference may be negative
    // until std::abs. The limit itself still passes: 120 against 128 is near at tolerance 8.
    if (std::abs(actual.r - expected.r) <= tolerance &&
        std::abs(actual.g - expected.g) <= tolerance &&
        std::abs(actual.b - expected.b) <= tolerance)
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "got " << describe(actual) << ", expected " << describe(expected);
}

// Gives each test COM, a factory and a temporary device folder, and takes ownership of the images
// opened through open() or mustOpen(). Tests use those images without releasing them.
class ImagingFactoryTest : public testing::Test {
  protected:
    void SetUp() override {
        // SUCCEEDED also admits S_FALSE, which COM returns when the thread was initialised
        // already. The factory can't be created before this call.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        ASSERT_EQ(CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IImagingFactory, reinterpret_cast<void**>(&factory)),
                  S_OK);
    }
    // The factory goes before CoUninitialize, as a COM object is to be released while COM is still
    // up. The null check covers a SetUp that failed before creating it.
    void TearDown() override {
        if (factory) factory->Release();
        CoUninitialize();
        // The screen size outlives a test because it is set through a static function, so it is
        // put back here for the tests that follow; LargePhotosOpenOnLargeScreens changes it.
        ASSERT_TRUE(platform::Screen::setSize(240, 320));
    }
    // Opens the bytes stored as "\name"; the image is released with the fixture.
    HRESULT open(const std::string& name, const std::string& bytes, IImage** image) {
        folder.put(name, bytes);
        // Widens byte by byte, which gives the right UTF-16 name for ASCII names only.
        const std::u16string devicePath = u"\\" + std::u16string(name.begin(), name.end());
        const HRESULT result = factory->CreateImageFromFile(devicePath.c_str(), image);
        // The pointer is looked at even after a failure, so callers must pass one set to null. A
        // non-null image then belongs to the fixture.
        if (*image) opened.emplace_back(*image);
        return result;
    }
    // ASSERT macros can't be used in a function that returns a value, so a failure is recorded
    // with EXPECT and the test goes on with a null image. Callers therefore check for null before
    // they use it.
    IImage* mustOpen(const std::string& bytes) {
        IImage* image = nullptr;
        EXPECT_EQ(open("picture.bin", bytes, &image), S_OK);
        return image;
    }

    // Owns one reference to an image. Declaring the move constructor removes the copy constructor,
    // so two of these can't release the same reference.
    struct Releaser {
        explicit Releaser(IImage* i) : image(i) {}
        // When the vector grows it moves its elements; the old one is left with null, and its
        // destructor then releases nothing.
        Releaser(Releaser&& other) noexcept : image(std::exchange(other.image, nullptr)) {}
        ~Releaser() {
            if (image) image->Release();
        }
        IImage* image;
    };

    testsupport::TempDeviceFolder folder;
    IImagingFactory* factory = nullptr;
    // Declared after the folder, so it is destroyed before it: the images are released while their
    // files' folder still exists.
    std::vector<Releaser> opened;
};

// One format for DecodeTest: how to encode the picture, the name to store it under and how far a
// decoded channel may stray. Lossless formats get 0, the JPEG rows 8.
struct FormatRow {
    const char* name;
    const char* fileName;  // a misleading extension: the content decides
    std::function<std::string(const TestImage&)> encode;
    int tolerance;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FormatRow. Without it a failure would print the row's raw bytes.
void PrintTo(const FormatRow& row, std::ostream* out) { *out << row.name; }

class DecodeTest : public ImagingFactoryTest, public testing::WithParamInterface<FormatRow> {};

// Encodes the quadrants, opens them under the row's file name and draws them at 1:1, so each
// canvas pixel can be compared with the source pixel at the same place.
TEST_P(DecodeTest, GivesSizeAndPixelsAtNaturalSize) {
    // Odd sides reach the padding: a 24-bit BMP row of 37 pixels is 111 bytes padded to 112, and
    // neither side is a multiple of JPEG's 8-pixel block. The quadrants meet at column 18 and row
    // 11.
    const TestImage source = quadrants(37, 23);
    IImage* image = nullptr;
    ASSERT_EQ(open(GetParam().fileName, GetParam().encode(source), &image), S_OK);
    ASSERT_NE(image, nullptr);
    ImageInfo info{};
    ASSERT_EQ(image->GetImageInfo(&info), S_OK);
    EXPECT_EQ(info.Width, 37u);
    EXPECT_EQ(info.Height, 23u);

    Canvas canvas(37, 23, kBlack);
    const RECT whole{0, 0, 37, 23};
    ASSERT_EQ(image->Draw(canvas.dc(), &whole, nullptr), S_OK);
    // Every pixel away from the quadrant edges (JPEG blurs those a little).
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x) {
            // Leaves out columns 17 to 19 and rows 10 to 12, for the lossless formats too.
            if (std::abs(x - 18) <= 1 || std::abs(y - 11) <= 1) continue;
            ASSERT_TRUE(near(canvas.at(x, y), source.at(x, y), GetParam().tolerance))
                << GetParam().name << " at " << x << "," << y;
        }
}

JpegOptions inks(JpegColour colour) {
    JpegOptions options;
    options.colour = colour;
    return options;
}

JpegOptions withOrientation(int orientation) {
    JpegOptions options;
    options.exif = exifWithOrientation(orientation);
    return options;
}

INSTANTIATE_TEST_SUITE_P(
    Formats, DecodeTest,
    testing::Values(
        FormatRow{"jpeg", "photo.png", encodeJpeg, 8},
        FormatRow{
            "cmyk_jpeg", "photo.jpg",
            [](const TestImage& image) { return encodeJpegWith(image, inks(JpegColour::cmyk)); },
            8},
        FormatRow{"adobe_cmyk_jpeg", "photo.jpg",
                  [](const TestImage& image) {
                      // The inks are stored inverted under an Adobe marker, so a decoder that
                      // ignored the marker would draw the colours wrongly.
                      return encodeJpegWith(image, inks(JpegColour::adobeCmyk));
                  },
                  8},
        FormatRow{"adobe_ycck_jpeg", "photo.jpg",
                  [](const TestImage& image) {
                      // As the row above, but libjpeg also turns the first three inks into luma
                      // and chroma, which the decoder has to undo before it handles the black.
                      return encodeJpegWith(image, inks(JpegColour::adobeYcck));
                  },
                  8},
        // Drawn as stored: the orientation tag is not applied.
        FormatRow{"jpeg_turned_by_exif", "photo.jpg",
                  [](const TestImage& image) { return encodeJpegWith(image, withOrientation(6)); },
                  8},
        FormatRow{"png_turned_by_exif", "photo.png",
                  [](const TestImage& image) {
                      // Orientation 6 stands for a quarter turn. Were it applied, the size would
                      // be 23 x 37 and the test would stop at the width. The four opaque colours
                      // fit a palette exactly, so the tolerance is 0.
                      return encodePngWith(image, PngLayout::palette, false,
                                           exifWithOrientation(6));
                  },
                  0},
        FormatRow{"png", "image.gif", encodePng, 0}, FormatRow{"gif", "image.bmp", encodeGif, 0},
        FormatRow{"bmp", "image.jpg", encodeBmp, 0}),
    [](const testing::TestParamInfo<FormatRow>& info) { return std::string(info.param.name); });

TEST_F(ImagingFactoryTest, SixteenBitPngsAreTakenAsSrgb) {
    // Without a gamma chunk a 16-bit sample is an sRGB value, as an 8-bit one is: v / 257,
    // rounded. Taken as linear light, mid-grey 0x8080 would come out as 186.
    struct Row {
        const char* name;
        int channels;
        // Interleaved by pixel, so a row holds 2 x channels values; encodePng16 throws on another
        // count.
        std::vector<std::uint16_t> samples;  // 2 x 1 pixels
        Rgba left, right;                    // drawn over black
    };
    // Worked out: 0x8080 is 32896, and 32896 / 257 = 128; 0x3380 is 13184, and 13184 / 257 = 51.3
    // gives 51. White with alpha 0x8080 is 128/255 covered, so over black it comes out as 128.
    const Row rows[] = {
        {"grey", 1, {0x8080, 0x3380}, {128, 128, 128, 255}, {51, 51, 51, 255}},
        {"grey and alpha", 2, {0x8080, 0xFFFF, 0xFFFF, 0x0000}, {128, 128, 128, 255}, kBlack},
        {"rgb",
         3,
         {0xFFFF, 0x8080, 0x0000, 0x1A1A, 0xC8C8, 0x6464},
         {255, 128, 0, 255},
         {26, 200, 100, 255}},
        {"rgba, opaque and half covered",
         4,
         {0x1A1A, 0xC8C8, 0x6464, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0x8080},
         {26, 200, 100, 255},
         {128, 128, 128, 255}},
    };
    // mustOpen stores each picture under the same name; the images opened earlier stay alive until
    // the fixture ends.
    for (const Row& row : rows) {
        IImage* image = mustOpen(encodePng16(2, 1, row.channels, row.samples));
        ASSERT_NE(image, nullptr) << row.name;
        Canvas canvas(2, 1, kBlack);
        const RECT whole{0, 0, 2, 1};
        ASSERT_EQ(image->Draw(canvas.dc(), &whole, nullptr), S_OK) << row.name;
        EXPECT_TRUE(near(canvas.at(0, 0), row.left, 0)) << row.name;
        EXPECT_TRUE(near(canvas.at(1, 0), row.right, 0)) << row.name;
    }
}

// Interlacing only changes the order the pixels are stored in: a 16-bit PNG stored in the seven
// passes draws exactly as its non-interlaced twin, in each colour type, at an odd size that
// leaves every pass's last column and row partly filled.
struct Png16Row {
    // Names a colour type by its channel count, which encodePng16 turns into the PNG colour type:
    // 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA.
    const char* name;
    int channels;
};

void PrintTo(const Png16Row& row, std::ostream* out) { *out << row.name; }

class InterlacedPng16Test : public ImagingFactoryTest,
                            public testing::WithParamInterface<Png16Row> {};

TEST_P(InterlacedPng16Test, DrawsAsItsNonInterlacedTwin) {
    // One more than a multiple of 8, the side of the Adam7 tile. The first pass then has five
    // columns (0, 8, 16, 24, 32) and the second four (4, 12, 20, 28), so a decoder that rounds
    // pass widths wrongly misplaces pixels.
    constexpr int kSide = 33;
    // Fixed for each channel count, 4418 to 4421, so a failure comes back on the next run with the
    // same samples.
    const unsigned seed = 4417u + static_cast<unsigned>(GetParam().channels);
    std::printf("samples from seed %u\n", seed);
    std::mt19937 random(seed);
    std::vector<std::uint16_t> samples(std::size_t(kSide) * kSide *
                                       static_cast<std::size_t>(GetParam().channels));
    // Keeps the low 16 bits of each 32-bit number. Alpha samples are random too, so the twins are
    // also compared on blended pixels.
    for (auto& sample : samples) sample = static_cast<std::uint16_t>(random());
    // The twins hold the same samples and are stored under different names, so the second file
    // doesn't replace the first.
    IImage* plain = mustOpen(encodePng16(kSide, kSide, GetParam().channels, samples, false));
    IImage* interlaced = nullptr;
    ASSERT_EQ(open("interlaced.png", encodePng16(kSide, kSide, GetParam().channels, samples, true),
                   &interlaced),
              S_OK);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(interlaced, nullptr);
    // Both start black because partly covered pixels let the canvas show through; different fills
    // would make equal pictures differ.
    Canvas expected(kSide, kSide, kBlack);
    Canvas actual(kSide, kSide, kBlack);
    const RECT whole{0, 0, kSide, kSide};
    ASSERT_EQ(plain->Draw(expected.dc(), &whole, nullptr), S_OK);
    ASSERT_EQ(interlaced->Draw(actual.dc(), &whole, nullptr), S_OK);
    int wrong = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            if (!near(actual.at(x, y), expected.at(x, y), 0)) {
                // Reports the first five differing pixels one by one and counts the rest, so a
                // wholly wrong picture doesn't flood the log with 1089 failures.
                if (wrong++ < 5)
                    ADD_FAILURE() << "at " << x << "," << y << ": "
                                  << near(actual.at(x, y), expected.at(x, y), 0).message();
            }
    EXPECT_EQ(wrong, 0) << "pixels differing from the non-interlaced twin";
}

INSTANTIATE_TEST_SUITE_P(ColourTypes, InterlacedPng16Test,
                         testing::Values(Png16Row{"Grey", 1}, Png16Row{"GreyAlpha", 2},
                                         Png16Row{"Rgb", 3}, Png16Row{"Rgba", 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// Ink becomes light by multiplying what each colour and the black let through, rounded to the
// nearest level: 100 x 191 / 255 = 74.9 gives 75, 2 x 191 / 255 = 1.498 gives 1.
TEST_F(ImagingFactoryTest, InksBecomeLightRoundedToTheNearestLevel) {
    struct Row {
        const char* name;
        // Written to the file untouched by encodeFlatInkJpeg; the meaning of each value depends on
        // `adobe`.
        std::array<std::uint8_t, 4> stored;  // C, M, Y, K as in the file
        bool adobe;
        Rgba expected;
    };
    // Traced for magenta in the first row: ink 55 leaves light 200, black 64 leaves 191, and 200 x
    // 191 / 255 = 149.8 gives 150. The last row stores 200 and 191 directly and must reach the
    // same colour. In the second row, rounding up instead of to the nearest would turn 1.498 into
    // 2.
    const Row rows[] = {
        // Without an Adobe segment 0 is no ink: light = 255 - ink.
        {"plain CMYK, above the halves", {155, 55, 195, 64}, false, {75, 150, 45, 255}},
        {"plain CMYK, just below a half", {253, 0, 255, 64}, false, {1, 191, 0, 255}},
        // Adobe's inverted inks store the light itself.
        {"Adobe CMYK, above the halves", {100, 200, 60, 191}, true, {75, 150, 45, 255}},
    };
    for (const Row& row : rows) {
        // The picture is one flat colour at quality 100, so the compression adds no error that
        // would blur the rounding under test. That allows a tolerance of 0, and a single pixel
        // stands for the whole.
        IImage* image = mustOpen(encodeFlatInkJpeg(row.stored, row.adobe));
        ASSERT_NE(image, nullptr) << row.name;
        Canvas canvas(8, 8, kBlack);
        const RECT whole{0, 0, 8, 8};
        ASSERT_EQ(image->Draw(canvas.dc(), &whole, nullptr), S_OK) << row.name;
        EXPECT_TRUE(near(canvas.at(3, 4), row.expected, 0)) << row.name;
    }
}

// Encodes photos of camera size, checks that the image reports the size in the file, not that of a
// reduced decode, and draws each one fitted into 240 x 180.
TEST_F(ImagingFactoryTest, CameraPhotosOpenAndAreDrawnFitted) {
    // Quadrants as encodeJpegRows gives them: red, green / blue, white; made row by row.
    struct Row {
        const char* name;
        int width, height;
        bool progressive;
    };
    const Row rows[] = {
        {"20 megapixels", 5184, 3888, false},
        {"64 megapixels", 9248, 6936, false},
        {"20 megapixels, progressive", 5184, 3888, true},
    };
    for (const Row& row : rows) {
        JpegOptions options;
        options.quality = 90;
        // With subsampling and the progressive row, the decoder has to scale reduced chroma planes
        // and several scans as well as plain baseline data.
        options.subsampled = true;
        options.progressive = row.progressive;
        // Rows are made as the encoder asks for them. The 64-megapixel picture would take about
        // 192 MB as RGB; this way the encoder's caller holds one row at a time.
        const std::string jpeg =
            encodeJpegRows(row.width, row.height, options, [&](int y, std::uint8_t* rgb) {
                for (int x = 0; x < row.width; ++x, rgb += 3) {
                    // The same split as in quadrants(): the middle column and row belong to the
                    // right and bottom parts.
                    const bool right = x >= row.width / 2, bottom = y >= row.height / 2;
                    const Rgba c = bottom ? (right ? kWhite : kBlue) : (right ? kGreen : kRed);
                    rgb[0] = c.r, rgb[1] = c.g, rgb[2] = c.b;
                }
            });
        IImage* image = mustOpen(jpeg);
        ASSERT_NE(image, nullptr) << row.name;
        ImageInfo info{};
        ASSERT_EQ(image->GetImageInfo(&info), S_OK);
        EXPECT_EQ(info.Width, static_cast<UINT>(row.width)) << row.name;
        EXPECT_EQ(info.Height, static_cast<UINT>(row.height)) << row.name;
        // Both photo sizes are 4:3 like the canvas, 5184 / 240 = 3888 / 180 = 21.6, so the fitted
        // drawing isn't distorted.
        Canvas canvas(240, 180, kBlack);
        const RECT fitted{0, 0, 240, 180};
        ASSERT_EQ(image->Draw(canvas.dc(), &fitted, nullptr), S_OK) << row.name;
        // The four points are the centres of the quarters, far from the edges where scaling and
        // chroma subsampling mix colours.
        EXPECT_TRUE(near(canvas.at(60, 45), kRed, 8)) << row.name;
        EXPECT_TRUE(near(canvas.at(180, 45), kGreen, 8)) << row.name;
        EXPECT_TRUE(near(canvas.at(60, 135), kBlue, 8)) << row.name;
        EXPECT_TRUE(near(canvas.at(180, 135), kWhite, 8)) << row.name;
    }
}

// 20 and 24-megapixel photos on the larger screens, where the sharp scale (8/8 or 7/8) is over the
// pixel limit: they open at a smaller scale and draw as they should.
TEST_F(ImagingFactoryTest, LargePhotosOpenOnLargeScreens) {
    struct Photo {
        int width, height;
        std::string jpeg;
    };
    // Encoding is the slow part, so each photo is encoded once here and then opened on both
    // screens.
    std::vector<Photo> photos;
    for (const SIZE size : {SIZE{5184, 3888}, SIZE{6000, 4000}}) {
        const int width = size.cx, height = size.cy;
        JpegOptions options;
        options.quality = 50;
        options.subsampled = true;
        photos.push_back(
            {width, height, encodeJpegRows(width, height, options, [&](int y, std::uint8_t* rgb) {
                 for (int x = 0; x < width; ++x, rgb += 3) {
                     const bool right = x >= width / 2, bottom = y >= height / 2;
                     const Rgba c = bottom ? (right ? kWhite : kBlue) : (right ? kGreen : kRed);
                     rgb[0] = c.r, rgb[1] = c.g, rgb[2] = c.b;
                 }
             })});
    }
    for (const SIZE screen : {SIZE{1024, 768}, SIZE{1280, 800}}) {
        // Set before the photos are opened, since the scale a JPEG is decoded at depends on the
        // screen. TearDown restores the usual size.
        ASSERT_TRUE(platform::Screen::setSize(screen.cx, screen.cy));
        for (const Photo& photo : photos) {
            const std::string name = std::to_string(photo.width) + " x " +
                                     std::to_string(photo.height) + " on " +
                                     std::to_string(screen.cx) + " x " + std::to_string(screen.cy);
            IImage* image = nullptr;
            ASSERT_EQ(open("photo.jpg", photo.jpeg, &image), S_OK) << name;
            Canvas canvas(240, 180, kBlack);
            // The 6000 x 4000 photo is 3:2 and gets stretched into this 4:3 rectangle. Its
            // quarters still meet in the middle, so the same four points serve for both photos.
            const RECT fitted{0, 0, 240, 180};
            ASSERT_EQ(image->Draw(canvas.dc(), &fitted, nullptr), S_OK) << name;
            EXPECT_TRUE(near(canvas.at(60, 45), kRed, 8)) << name;
            EXPECT_TRUE(near(canvas.at(180, 45), kGreen, 8)) << name;
            EXPECT_TRUE(near(canvas.at(60, 135), kBlue, 8)) << name;
            EXPECT_TRUE(near(canvas.at(180, 135), kWhite, 8)) << name;
        }
    }
}

TEST_F(ImagingFactoryTest, ShrinksLargeJpegsByAveragingAndDecodesThemOnce) {
    // A board of single black and white pixels, too fine to show at 240 x 180: every drawn
    // pixel is the mean grey, whichever of libjpeg's scales the decoder picked.
    JpegOptions options;
    const std::string jpeg = encodeJpegRows(1920, 1440, options, [](int y, std::uint8_t* rgb) {
        // Each drawn pixel covers 8 x 8 source pixels, half of them 255 and half 0: the mean is
        // 127.5, and 128 within 2 allows for JPEG loss and rounding.
        for (int x = 0; x < 1920; ++x, rgb += 3) rgb[0] = rgb[1] = rgb[2] = (x + y) % 2 ? 255 : 0;
    });
    IImage* image = mustOpen(jpeg);
    ASSERT_NE(image, nullptr);
    // The image holds its pixels: the file is not read again.
    std::filesystem::remove(folder.root() / "picture.bin");
    // Starts red, so a pixel that Draw skipped fails the grey check.
    Canvas canvas(240, 180, kRed);
    const RECT fitted{0, 0, 240, 180};
    ASSERT_EQ(image->Draw(canvas.dc(), &fitted, nullptr), S_OK);
    // Steps of 17 and 13 are odd, so the 209 samples fall on even and odd rows and columns alike
    // and a repeating pattern can't hide between them.
    for (int y = 0; y < 180; y += 17)
        for (int x = 0; x < 240; x += 13)
            ASSERT_TRUE(near(canvas.at(x, y), Rgba{128, 128, 128, 255}, 2)) << x << "," << y;
}

TEST_F(ImagingFactoryTest, RefusesWhatNoDecoderAccepts) {
    // At 40 pixels a 24-bit BMP row is exactly 120 bytes without padding, so cutting 120 bytes
    // below removes one whole row and nothing else.
    const TestImage picture = quadrants(40, 30);
    const std::string jpeg = encodeJpeg(picture);
    const std::string png = encodePng(picture);
    const std::string gif = encodeGif(picture);
    const std::string bmp = encodeBmp(picture);
    struct Row {
        const char* name;
        std::string bytes;
    };
    // The header-only lengths end on format boundaries: 20 bytes are the JPEG start marker and the
    // JFIF segment, 8 the PNG signature, 6 the GIF one. The halves have a good header but break
    // off in the data, so checking the header alone isn't enough to pass.
    const Row rows[] = {
        {"text named .jpg", "This is not a picture at all.\r\n"},
        {"empty file", ""},
        {"jpeg cut in half", jpeg.substr(0, jpeg.size() / 2)},
        {"jpeg header only", jpeg.substr(0, 20)},
        {"png cut in half", png.substr(0, png.size() / 2)},
        {"png signature only", png.substr(0, 8)},
        {"gif cut in half", gif.substr(0, gif.size() / 2)},
        {"gif signature only", gif.substr(0, 6)},
        {"bmp without its last row", bmp.substr(0, bmp.size() - 120)},
        {"BM and nothing else", "BM"},
    };
    for (const Row& row : rows) {
        // Starts as null because open() keeps whatever non-null pointer it finds. The later check
        // shows that no half-decoded image is handed out.
        IImage* image = nullptr;
        const HRESULT result = open("bad.jpg", row.bytes, &image);
        EXPECT_TRUE(FAILED(result)) << row.name;
        EXPECT_EQ(image, nullptr) << row.name;
    }
}

TEST_F(ImagingFactoryTest, RefusesMissingFilesAndBadArguments) {
    // A non-null value that is no image. It is not dereferenced; it is there to show that a failed
    // call sets the pointer to null.
    IImage* image = reinterpret_cast<IImage*>(&factory);
    EXPECT_TRUE(FAILED(factory->CreateImageFromFile(u"\\missing.jpg", &image)));
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(factory->CreateImageFromFile(nullptr, &image), E_INVALIDARG);
    EXPECT_EQ(factory->CreateImageFromFile(u"\\missing.jpg", nullptr), E_POINTER);

    IImage* picture = mustOpen(encodePng(quadrants(4, 4)));
    ASSERT_NE(picture, nullptr);
    Canvas canvas(4, 4, kBlack);
    const RECT whole{0, 0, 4, 4};
    // Left equals right, so the width is 0 although the height is 2; one empty side is enough to
    // be refused.
    const RECT empty{2, 2, 2, 4};
    // The third argument, where the other tests pass null, isn't supported: even a rectangle
    // covering the whole picture gives E_NOTIMPL.
    EXPECT_EQ(picture->Draw(canvas.dc(), &whole, &whole), E_NOTIMPL);
    EXPECT_EQ(picture->Draw(canvas.dc(), &empty, nullptr), E_INVALIDARG);
    EXPECT_EQ(picture->Draw(nullptr, &whole, nullptr), E_INVALIDARG);
    EXPECT_EQ(picture->GetImageInfo(nullptr), E_POINTER);
    EXPECT_TRUE(near(canvas.at(0, 0), kBlack, 0)) << "a refused Draw draws nothing";
}

TEST_F(ImagingFactoryTest, EnlargesSmoothlyAndKeepsCorners) {
    TestImage two(2, 2, kRed);
    two.at(1, 0) = kGreen;
    two.at(0, 1) = kBlue;
    two.at(1, 1) = kWhite;
    IImage* image = mustOpen(encodePng(two));
    ASSERT_NE(image, nullptr);
    // Each source pixel spreads over 20 canvas pixels. The centre of column 19 falls at 19.5 / 20
    // - 0.5 = 0.475 between the source centres, so red keeps 255 x 0.525 = 134 and green gets 255
    // x 0.475 = 121, the mix checked last.
    Canvas canvas(40, 40, kBlack);
    const RECT whole{0, 0, 40, 40};
    ASSERT_EQ(image->Draw(canvas.dc(), &whole, nullptr), S_OK);
    // Corner centres lie outside the outermost source centres, where there is no neighbour to mix
    // with, so the colours must come out exact.
    EXPECT_TRUE(near(canvas.at(0, 0), kRed, 0));
    EXPECT_TRUE(near(canvas.at(39, 0), kGreen, 0));
    EXPECT_TRUE(near(canvas.at(0, 39), kBlue, 0));
    EXPECT_TRUE(near(canvas.at(39, 39), kWhite, 0));
    // Halfway across the top row red and green mix; a nearest-pixel copy would give either.
    EXPECT_TRUE(near(canvas.at(19, 0), Rgba{134, 121, 0, 255}, 8));
}

TEST_F(ImagingFactoryTest, ShrinksByAveraging) {
    // Every 8 x 8 block that becomes one drawn pixel has 32 white and 32 black pixels, a mean of
    // 127.5. Picking a single source pixel would give 0 or 255.
    TestImage board(64, 64, kBlack);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            if ((x + y) % 2 == 0) board.at(x, y) = kWhite;
    IImage* image = mustOpen(encodePng(board));
    ASSERT_NE(image, nullptr);
    Canvas canvas(8, 8, kRed);
    const RECT whole{0, 0, 8, 8};
    ASSERT_EQ(image->Draw(canvas.dc(), &whole, nullptr), S_OK);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_TRUE(near(canvas.at(x, y), Rgba{128, 128, 128, 255}, 1)) << x << "," << y;
}

TEST_F(ImagingFactoryTest, ClipsToTheTargetAndLeavesTheRestAlone) {
    IImage* image = mustOpen(encodeBmp(quadrants(16, 16)));
    ASSERT_NE(image, nullptr);
    struct Row {
        const char* name;
        RECT destination;
        int x, y;  // a canvas pixel
        Rgba expected;
    };
    // Canvas (0, 0) under a rectangle starting at -8 shows picture pixel (8, 8), the first white
    // one; canvas (9, 9) under one starting at 6 shows picture pixel (3, 3), in the red quarter.
    // The rectangles are all 16 x 16, so nothing is scaled.
    const Row rows[] = {
        {"above left: the white quarter shows at the corner", {-8, -8, 8, 8}, 0, 0, kWhite},
        {"above left: outside the rectangle untouched", {-8, -8, 8, 8}, 9, 9, kBlack},
        {"below right: the red quarter shows", {6, 6, 22, 22}, 9, 9, kRed},
        {"below right: before the rectangle untouched", {6, 6, 22, 22}, 5, 5, kBlack},
        {"wholly outside", {20, 0, 36, 16}, 9, 0, kBlack},
    };
    for (const Row& row : rows) {
        Canvas canvas(10, 10, kBlack);
        // A rectangle wholly off the canvas is no error either: Draw returns S_OK and changes
        // nothing.
        ASSERT_EQ(image->Draw(canvas.dc(), &row.destination, nullptr), S_OK) << row.name;
        EXPECT_TRUE(near(canvas.at(row.x, row.y), row.expected, 0)) << row.name;
    }
}

TEST_F(ImagingFactoryTest, TransparentPixelsKeepTheTarget) {
    // Clear pixels are drawn next to opaque ones, so the check covers both the target showing
    // through and its being covered. The PNG keeps the alpha itself, the GIF a transparent palette
    // index.
    TestImage picture(4, 2, kBlue);
    picture.at(0, 0) = kClear;
    picture.at(1, 0) = kClear;
    const std::string encodings[] = {encodePng(picture), encodeGif(picture)};
    for (const std::string& bytes : encodings) {
        IImage* image = mustOpen(bytes);
        ASSERT_NE(image, nullptr);
        Canvas canvas(4, 2, kGreen);
        const RECT whole{0, 0, 4, 2};
        ASSERT_EQ(image->Draw(canvas.dc(), &whole, nullptr), S_OK);
        EXPECT_TRUE(near(canvas.at(0, 0), kGreen, 0));
        EXPECT_TRUE(near(canvas.at(3, 0), kBlue, 0));
        EXPECT_TRUE(near(canvas.at(0, 1), kBlue, 0));
    }
}

// Transparency is one rule for every format: what a pixel's alpha leaves uncovered shows the
// target (on the program's conversion surface, black). Left to right: a clear pixel, one 136/255
// covered (a level every format here can store), two opaque ones.
struct TransparencyRow {
    const char* name;
    std::function<std::string(const TestImage&)> encode;
    // When false, the half-covered pixel is neither put into the picture nor checked, and pixel 1
    // stays opaque blue.
    bool partial;  // the format stores alpha between 0 and 255
};

void PrintTo(const TransparencyRow& row, std::ostream* out) { *out << row.name; }

class TransparencyTest : public ImagingFactoryTest,
                         public testing::WithParamInterface<TransparencyRow> {};

TEST_P(TransparencyTest, LeavesWhatTheAlphaDoesNotCover) {
    TestImage picture(4, 1, kBlue);
    picture.at(0, 0) = kClear;
    // 136 is 8 x 17, so a 4-bit alpha holds it exactly as level 8 of 15, and the 16-bit BMP can
    // share the expected colour with the 8-bit formats.
    if (GetParam().partial) picture.at(1, 0) = Rgba{255, 0, 0, 136};
    IImage* image = mustOpen(GetParam().encode(picture));
    ASSERT_NE(image, nullptr);
    Canvas canvas(4, 1, kGreen);
    const RECT whole{0, 0, 4, 1};
    ASSERT_EQ(image->Draw(canvas.dc(), &whole, nullptr), S_OK);
    EXPECT_TRUE(near(canvas.at(0, 0), kGreen, 0));
    if (GetParam().partial) {
        // Red covers 136/255 and the green target shows through the remaining 119/255, which gives
        // {136, 119, 0}.
        EXPECT_TRUE(near(canvas.at(1, 0), Rgba{136, 119, 0, 255}, 1));
    }
    EXPECT_TRUE(near(canvas.at(3, 0), kBlue, 0));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, TransparencyTest,
    testing::Values(
        TransparencyRow{"PngAlpha", encodePng, true},
        TransparencyRow{
            "PngPaletteTransparency",
            [](const TestImage& i) { return encodePngWith(i, PngLayout::palette, false); }, true},
        TransparencyRow{"GifTransparentColour", encodeGif, false},
        TransparencyRow{"Bmp32BitAlphaMask",
                        [](const TestImage& i) { return encodeBmpWithAlpha(i, 32, 0xFF000000); },
                        true},
        TransparencyRow{"Bmp16BitAlphaMask",
                        [](const TestImage& i) { return encodeBmpWithAlpha(i, 16, 0xF000); },
                        true}),
    [](const auto& info) { return std::string(info.param.name); });

// A BMP without an alpha mask is opaque, whatever its unused bits hold, and so is one whose
// alpha bits are all 0; an alpha mask that shares bits with a colour, or is no run of bits, is
// refused.
TEST_F(ImagingFactoryTest, BmpAlphaOnlyWhereAMaskGivesIt) {
    // Blue with alpha 0. Taken at its word it would be invisible, yet both encodings below must
    // draw it as opaque blue.
    TestImage clear(2, 1, Rgba{0, 0, 255, 0});
    // The first file declares no alpha mask; the second declares one, but each of its alpha values
    // is 0.
    for (const std::string& bytes :
         {encodeBmpWithAlpha(clear, 32, 0), encodeBmpWithAlpha(clear, 32, 0xFF000000)}) {
        IImage* image = mustOpen(bytes);
        ASSERT_NE(image, nullptr);
        Canvas canvas(2, 1, kGreen);
        const RECT whole{0, 0, 2, 1};
        ASSERT_EQ(image->Draw(canvas.dc(), &whole, nullptr), S_OK);
        EXPECT_TRUE(near(canvas.at(1, 0), kBlue, 0));
    }
    // 0xFF800000 takes bit 23, which belongs to the red mask 0x00FF0000. 0xF1000000 has bits 24
    // and 28 to 31 set, with a gap between.
    for (const std::uint32_t badMask : {0xFF800000u, 0xF1000000u}) {
        IImage* refused = nullptr;
        EXPECT_TRUE(FAILED(open("bad.bmp", encodeBmpWithAlpha(clear, 32, badMask), &refused)))
            << std::hex << badMask;
    }
}

TEST_F(ImagingFactoryTest, GifTakesTheFirstFrameOnItsScreen) {
    // A 4 x 2 screen; frame 1 is a red 2 x 2 at (2, 0), frame 2 a blue 4 x 2 over everything.
    IImage* image =
        mustOpen(encodeGifFrames(4, 2, {{2, 0, 2, 2, 0}, {0, 0, 4, 2, 1}}, {kRed, kBlue}));
    ASSERT_NE(image, nullptr);
    // The size reported is that of the GIF's screen, 4 x 2, not the first frame's 2 x 2.
    ImageInfo info{};
    image->GetImageInfo(&info);
    EXPECT_EQ(info.Width, 4u);
    EXPECT_EQ(info.Height, 2u);
    // Green tells the outcomes apart: it remains where the first frame has no pixels, while blue
    // would mean that the second frame was drawn.
    Canvas canvas(4, 2, kGreen);
    const RECT whole{0, 0, 4, 2};
    ASSERT_EQ(image->Draw(canvas.dc(), &whole, nullptr), S_OK);
    EXPECT_TRUE(near(canvas.at(1, 1), kGreen, 0)) << "outside the frame: transparent";
    EXPECT_TRUE(near(canvas.at(2, 0), kRed, 0));
    EXPECT_TRUE(near(canvas.at(3, 1), kRed, 0));
}

}  // namespace

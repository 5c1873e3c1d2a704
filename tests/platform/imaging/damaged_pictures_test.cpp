// Hostile input to the imaging factory: valid small files of every format cut short or with
// bytes flipped at random (fixed, printed seed), each refused or decoded without reading or
// writing out of bounds (run under the sanitizers); headers that claim huge frames, refused
// before memory is taken for them; JPEG data cut short or corrupt, refused though libjpeg
// would patch it up; files of 4 GiB and more; a destination too wide to count; and the GIF
// reader that reads the first frame alone.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <gif_lib.h>

#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "ce_shell.h"
#include "imaging.h"
#include "platform/files/temp_device_folder.h"
#include "test_pictures.h"

namespace {

using namespace imagingtest;

// An 8 x 8 grey JPEG whose frame header then claims width x height. A progressive decoder keeps
// every coefficient of the frame, 128 bytes per 8 x 8 block, so the claim alone can ask for
// gigabytes; a baseline one needs the claimed frame's pixels at the scale it decodes.
std::string jpegClaiming(unsigned width, unsigned height, bool progressive) {
    JpegOptions options;
    options.colour = JpegColour::grey;
    options.progressive = progressive;
    std::string out = encodeJpegWith(TestImage(8, 8, kWhite), options);
    const std::size_t frame = out.find(progressive ? "\xFF\xC2" : "\xFF\xC0");
    if (frame != std::string::npos && frame + 9 <= out.size()) {
        out[frame + 5] = static_cast<char>(height >> 8);
        out[frame + 6] = static_cast<char>(height);
        out[frame + 7] = static_cast<char>(width >> 8);
        out[frame + 8] = static_cast<char>(width);
    }
    return out;
}

// Where the entropy-coded data of a JPEG's first scan begins: after its SOS segment.
std::size_t scanData(const std::string& jpeg) {
    const std::size_t sos = jpeg.find("\xFF\xDA");
    if (sos == std::string::npos || sos + 4 > jpeg.size()) return std::string::npos;
    return sos + 2 +
           (static_cast<unsigned char>(jpeg[sos + 2]) << 8 |
            static_cast<unsigned char>(jpeg[sos + 3]));
}

// The picture as an RLE8 BMP, rows alternately as one absolute block and as runs of one pixel.
std::string rleBmp(const TestImage& picture) {
    std::vector<Rgba> palette;
    auto index = [&](const Rgba& c) {
        for (std::size_t i = 0; i < palette.size(); ++i)
            if (palette[i].r == c.r && palette[i].g == c.g && palette[i].b == c.b)
                return static_cast<char>(i);
        palette.push_back(c);
        return static_cast<char>(palette.size() - 1);
    };
    std::string data;
    for (int y = picture.height - 1; y >= 0; --y) {
        const bool absolute = y % 2 == 0;
        if (absolute) data += std::string(1, '\0') + static_cast<char>(picture.width);
        for (int x = 0; x < picture.width; ++x) {
            if (!absolute) data += '\x01';
            data += index(picture.at(x, y));
        }
        if (absolute && picture.width % 2 != 0) data += '\0';
        data += std::string(2, '\0');
    }
    data += std::string("\0\x01", 2);
    return encodeRleBmp(picture.width, picture.height, 8, palette, data);
}

int appendGif(GifFileType* gif, const GifByteType* bytes, int count) {
    static_cast<std::string*>(gif->UserData)
        ->append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(count));
    return count;
}

// A 1 x 8 interlaced GIF whose row y has colour index y of a grey ramp.
std::string interlacedGreyRamp() {
    ColorMapObject* map = GifMakeMapObject(8, nullptr);
    for (int i = 0; i < 8; ++i) {
        const auto grey = static_cast<GifByteType>(i * 32);
        map->Colors[i] = GifColorType{grey, grey, grey};
    }
    std::string out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, appendGif, &error);
    EGifPutScreenDesc(gif, 1, 8, 8, 0, map);
    EGifPutImageDesc(gif, 0, 0, 1, 8, true, nullptr);
    // Rows in the order of the four interlace passes.
    for (GifPixelType row : {0, 4, 2, 6, 1, 3, 5, 7}) EGifPutLine(gif, &row, 1);
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

class DamagedPicturesTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        ASSERT_EQ(CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IImagingFactory, reinterpret_cast<void**>(&factory)),
                  S_OK);
    }
    void TearDown() override {
        if (factory) factory->Release();
        CoUninitialize();
    }
    // The picture drawn over an 8 x 8 black target, as 0x00RRGGBB top row first; nothing when
    // the bytes do not decode.
    std::optional<std::vector<std::uint32_t>> decodeAndDraw(const std::string& bytes) {
        folder.put("damaged.bin", bytes);
        IImage* image = nullptr;
        if (FAILED(factory->CreateImageFromFile(u"\\damaged.bin", &image))) {
            EXPECT_EQ(image, nullptr);
            return std::nullopt;
        }
        ImageInfo info{};
        EXPECT_EQ(image->GetImageInfo(&info), S_OK);
        BITMAPINFO bitmap{};
        bitmap.bmiHeader = {sizeof(BITMAPINFOHEADER), 8, -8, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        const HBITMAP target =
            CreateDIBSection(nullptr, &bitmap, DIB_RGB_COLORS, &bits, nullptr, 0);
        const HDC dc = CreateCompatibleDC(nullptr);
        const HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HGDIOBJ>(target));
        const RECT whole{0, 0, 8, 8};
        EXPECT_EQ(image->Draw(dc, &whole, nullptr), S_OK);
        const auto* pixels = static_cast<const std::uint32_t*>(bits);
        std::vector<std::uint32_t> drawn(pixels, pixels + 64);
        SelectObject(dc, previous);
        DeleteDC(dc);
        DeleteObject(reinterpret_cast<HGDIOBJ>(target));
        image->Release();
        return drawn;
    }

    testsupport::TempDeviceFolder folder;
    IImagingFactory* factory = nullptr;
};

TEST_F(DamagedPicturesTest, CutOrFlippedFilesAreRefusedOrDecodedSafely) {
    const unsigned seed = 20261218;
    std::printf("seed %u\n", seed);
    std::mt19937 random(seed);
    TestImage picture = quadrants(13, 7);
    picture.at(3, 3) = kClear;
    const std::string files[] = {encodeJpeg(picture), encodePng(picture), encodeGif(picture),
                                 encodeBmp(picture), rleBmp(picture)};
    for (const std::string& file : files) {
        ASSERT_TRUE(decodeAndDraw(file).has_value());
        int refused = 0;
        for (int round = 0; round < 200; ++round) {
            std::string damaged = file;
            if (round % 4 == 0) {
                damaged.resize(random() % file.size());
            } else {
                const int flips = 1 + static_cast<int>(random() % 4);
                for (int i = 0; i < flips; ++i)
                    damaged[random() % damaged.size()] ^= static_cast<char>(1 << (random() % 8));
            }
            if (!decodeAndDraw(damaged).has_value()) ++refused;
        }
        EXPECT_GT(refused, 0) << "no damaged file was refused";
    }
}

// A PNG's picture is whole once its image data is: a file cut after the last image data chunk,
// before its end chunk, draws as the whole file does; one cut inside the image data is refused.
TEST_F(DamagedPicturesTest, PngCutAfterItsImageDataIsWhole) {
    const std::string png = encodePng(quadrants(8, 8));
    const std::size_t end = png.rfind("IEND");
    ASSERT_NE(end, std::string::npos);
    const auto whole = decodeAndDraw(png);
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(decodeAndDraw(png.substr(0, end - 4)), whole);
    const std::size_t data = png.find("IDAT");
    ASSERT_NE(data, std::string::npos);
    EXPECT_FALSE(decodeAndDraw(png.substr(0, (data + end) / 2)).has_value());
}

TEST_F(DamagedPicturesTest, JpegClaimingAHugeFrameIsRefused) {
    ASSERT_TRUE(decodeAndDraw(jpegClaiming(8, 8, true)).has_value());
    ASSERT_TRUE(decodeAndDraw(jpegClaiming(8, 8, false)).has_value());
    struct Row {
        const char* name;
        unsigned width, height;
        bool progressive;
    };
    const Row rows[] = {
        // 2048 x 775 blocks of 128 bytes: past the 192 MiB the coefficients may take.
        {"progressive, coefficients past the limit", 16384, 6200, true},
        {"progressive, the largest frame a JPEG can claim", 65500, 65500, true},
        // Still 8188 x 8188 pixels at the smallest scale.
        {"baseline, too many pixels even at an eighth", 65500, 65500, false},
        // Within the limits, but the data of an 8 x 8 picture cannot fill the frame.
        {"progressive, within the limits", 16384, 6000, true},
        {"baseline, within the limits", 60000, 2000, false},
    };
    for (const Row& row : rows)
        EXPECT_FALSE(
            decodeAndDraw(jpegClaiming(row.width, row.height, row.progressive)).has_value())
            << row.name;
}

TEST_F(DamagedPicturesTest, JpegWithDataCutShortOrCorruptIsRefused) {
    JpegOptions restarts;
    restarts.restartRows = 1;
    // Busy enough that each row of blocks takes hundreds of bytes.
    TestImage busy(40, 32, kBlack);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 40; ++x)
            busy.at(x, y) = Rgba{static_cast<std::uint8_t>(x * 6), static_cast<std::uint8_t>(y * 8),
                                 static_cast<std::uint8_t>(x * y * 7), 255};
    const std::string intact = encodeJpegWith(busy, restarts);
    const std::size_t data = scanData(intact);
    ASSERT_NE(data, std::string::npos);
    const std::size_t end = intact.size() - 2;  // the end-of-image marker
    ASSERT_EQ(intact.substr(end), "\xFF\xD9");
    const std::size_t sof = intact.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    const std::size_t secondRestart = intact.find("\xFF\xD1", data);
    ASSERT_NE(secondRestart, std::string::npos);

    std::string moreRows = intact;  // the header claims 64 rows, the data holds 32
    moreRows[sof + 6] = 64;
    std::string badCode = intact;  // 64 one bits: no Huffman code is all ones
    for (int i = 0; i < 8; ++i) badCode.replace(data + 4 + 2 * i, 2, std::string("\xFF\x00", 2));
    std::string lostRestart = intact;  // RST1 where RST1 is due, then RST5
    lostRestart[secondRestart + 1] = static_cast<char>(0xD5);
    JpegOptions progression;
    progression.progressive = true;
    const std::string progressive = encodeJpegWith(busy, progression);
    const std::size_t lastScan = progressive.rfind("\xFF\xDA");
    ASSERT_NE(lastScan, std::string::npos);
    std::string extraneous = intact;  // stray bytes between two header segments
    extraneous.insert(intact.find("\xFF\xDA"), std::string("\x00\x01\x02\x03", 4));
    // A damaged baseline scan whose codes still decode: libjpeg reads its blocks from the wrong
    // bits, runs out of blocks before it runs out of data and only warns of the bytes left over
    // before the end marker.
    const std::string baseline = encodeJpegWith(busy, JpegOptions{});
    const std::size_t baselineData = scanData(baseline);
    ASSERT_NE(baselineData, std::string::npos);
    std::string damagedScan = baseline;
    for (std::size_t i = 0; i < 24; ++i) damagedScan[baselineData + 40 + i] = '\0';
    // Leftovers of that kind: more than libjpeg reads ahead into its bit buffer.
    std::string strayAfterScan = baseline;
    strayAfterScan.insert(baseline.size() - 2, std::string(64, '\x01'));
    std::string strayBetweenScans = progressive;
    strayBetweenScans.insert(lastScan, std::string("\x00\x01\x02\x03", 4));

    struct Row {
        const char* name;
        std::string bytes;
        bool accepted;
    };
    const Row rows[] = {
        {"intact", intact, true},
        {"cut in the data, no end marker", intact.substr(0, (data + end) / 2), false},
        {"cut in the data, then the end marker", intact.substr(0, (data + end) / 2) + "\xFF\xD9",
         false},
        {"only the headers and the end marker", intact.substr(0, data) + "\xFF\xD9", false},
        {"progressive, cut before its last scan, then the end marker",
         progressive.substr(0, lastScan) + "\xFF\xD9", false},
        {"frame claiming more rows than the data holds", moreRows, false},
        {"a bad Huffman code", badCode, false},
        {"a restart marker out of sequence", lostRestart, false},
        {"extraneous bytes before a marker, as cameras write", extraneous, true},
        {"a damaged scan that still decodes, with bytes left over", damagedScan, false},
        {"bytes between the scan and the end marker", strayAfterScan, false},
        {"progressive, bytes between two scans", strayBetweenScans, false},
    };
    const auto expected = decodeAndDraw(intact);
    ASSERT_TRUE(expected.has_value());
    for (const Row& row : rows) {
        const auto drawn = decodeAndDraw(row.bytes);
        EXPECT_EQ(drawn.has_value(), row.accepted) << row.name;
        if (row.accepted && drawn) {
            EXPECT_EQ(*drawn, *expected) << row.name;
        }
    }
}

TEST_F(DamagedPicturesTest, GifTakesItsFirstFrameOnlyAndWithinTheLimits) {
    // Two 8 x 8 frames, red then blue; then the second frame's descriptor claims 65535 x 32768,
    // which its few data bytes cannot fill.
    std::string twoFrames =
        encodeGifFrames(8, 8, {{0, 0, 8, 8, 0}, {0, 0, 8, 8, 1}}, {kRed, kBlue});
    const std::string descriptor("\x2C\0\0\0\0\x08\0\x08\0", 9);
    const std::size_t second = twoFrames.find(descriptor, twoFrames.find(descriptor) + 1);
    ASSERT_NE(second, std::string::npos);
    twoFrames.replace(second + 5, 4, std::string("\xFF\xFF\x00\x80", 4));
    const auto drawn = decodeAndDraw(twoFrames);
    ASSERT_TRUE(drawn.has_value()) << "the first frame is whole";
    EXPECT_EQ((*drawn)[0], 0xFF0000u);
    EXPECT_EQ((*drawn)[63], 0xFF0000u);

    EXPECT_FALSE(decodeAndDraw(encodeGifFrames(8, 8, {{0, 0, 16385, 1, 0}}, {kRed})).has_value())
        << "a first frame wider than the limit, though the screen is small";
}

TEST_F(DamagedPicturesTest, FilesOfFourGigabytesAndMoreAreRefused) {
    // A whole 1 x 1 BMP, then zeros (a sparse file) up to 4 GiB more: the size's low 32 bits
    // alone would make it a small, valid picture.
    const std::string small = encodeBmp(TestImage(1, 1, kRed));
    const std::filesystem::path path = folder.put("huge.bmp", small);
    std::filesystem::resize_file(path, (std::uintmax_t{1} << 32) + small.size());
    EXPECT_EQ(SHLoadDIBitmap(u"\\huge.bmp"), nullptr);
    IImage* image = nullptr;
    EXPECT_TRUE(FAILED(factory->CreateImageFromFile(u"\\huge.bmp", &image)));
    EXPECT_EQ(image, nullptr);
}

TEST_F(DamagedPicturesTest, DestinationWiderThanAnIntCanCountIsRefused) {
    folder.put("small.bmp", encodeBmp(TestImage(4, 4, kRed)));
    IImage* image = nullptr;
    ASSERT_EQ(factory->CreateImageFromFile(u"\\small.bmp", &image), S_OK);
    BITMAPINFO bitmap{};
    bitmap.bmiHeader = {sizeof(BITMAPINFOHEADER), 8, -8, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    const HBITMAP target = CreateDIBSection(nullptr, &bitmap, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HDC dc = CreateCompatibleDC(nullptr);
    const HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HGDIOBJ>(target));
    const RECT wide{-2000000000, 0, 2000000000, 8};
    const RECT tall{0, -2000000000, 8, 2000000000};
    EXPECT_EQ(image->Draw(dc, &wide, nullptr), E_INVALIDARG);
    EXPECT_EQ(image->Draw(dc, &tall, nullptr), E_INVALIDARG);
    EXPECT_EQ(static_cast<const std::uint32_t*>(bits)[0], 0u) << "nothing is drawn";
    SelectObject(dc, previous);
    DeleteDC(dc);
    DeleteObject(reinterpret_cast<HGDIOBJ>(target));
    image->Release();
}

TEST_F(DamagedPicturesTest, InterlacedGifRowsComeOutInPlace) {
    const auto drawn = decodeAndDraw(interlacedGreyRamp());
    ASSERT_TRUE(drawn.has_value());
    for (std::uint32_t y = 0; y < 8; ++y)
        EXPECT_EQ((*drawn)[y * 8 + 3], y * 32 * 0x010101u) << "row " << y;
}

}  // namespace

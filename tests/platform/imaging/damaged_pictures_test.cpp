// Hostile input to the imaging factory: valid small files of every format cut short or with
// bytes flipped at random (fixed, printed seed), each refused or decoded without reading or
// writing out of bounds (run under the sanitizers); headers that claim huge frames, refused
// before memory is taken for them; files of 4 GiB and more; a destination too wide to count;
// and the GIF reader that reads the first frame alone.
#include <gtest/gtest.h>

#include <jpeglib.h>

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

// An 8 x 8 grey progressive JPEG whose frame header then claims width x height. A progressive
// decoder keeps every coefficient of the frame, 128 bytes per 8 x 8 block, so the claim alone
// asks for gigabytes.
std::string progressiveJpegClaiming(unsigned width, unsigned height) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = 8;
    info.image_height = 8;
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    unsigned char row[8] = {0, 32, 64, 96, 128, 160, 192, 224};
    JSAMPROW rows[1] = {row};
    while (info.next_scanline < info.image_height) jpeg_write_scanlines(&info, rows, 1);
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string out(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    const std::size_t frame = out.find("\xFF\xC2");
    if (frame != std::string::npos && frame + 9 <= out.size()) {
        out[frame + 5] = static_cast<char>(height >> 8);
        out[frame + 6] = static_cast<char>(height);
        out[frame + 7] = static_cast<char>(width >> 8);
        out[frame + 8] = static_cast<char>(width);
    }
    return out;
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
                                 encodeBmp(picture)};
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

TEST_F(DamagedPicturesTest, ProgressiveJpegClaimingAHugeFrameIsRefusedBeforeDecoding) {
    ASSERT_TRUE(decodeAndDraw(progressiveJpegClaiming(8, 8)).has_value());
    struct Row {
        const char* name;
        unsigned width, height;
    };
    const Row rows[] = {
        {"one side past the limit", 16385, 8},
        {"too many pixels", 16384, 1025},
        {"the largest frame a JPEG can claim", 65500, 65500},
    };
    for (const Row& row : rows)
        EXPECT_FALSE(decodeAndDraw(progressiveJpegClaiming(row.width, row.height)).has_value())
            << row.name;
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

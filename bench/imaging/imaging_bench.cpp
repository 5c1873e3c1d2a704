// Photo-sized pictures opened and drawn fitted to the boot screen: the conversion's share of the
// work that the imaging library does. The camera photos also report how close the drawn picture
// comes (PSNR in dB) to an exact area average of the scene itself (psnr_scene) and of libjpeg's
// full-size decode (psnr_decode), and to a Lanczos downscale of the scene (psnr_lanczos).
#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include <map>
#include <utility>

#include "imaging.h"
#include "photo_scenes.h"
#include "platform/files/temp_device_folder.h"
#include "test_pictures.h"

namespace {

using namespace imagingtest;
using namespace imagingbench;

// Each channel keeps the low eight bits of its value, so the pattern repeats every 256 pixels: x =
// 300, y = 100 gives red 44, green 100 and blue 72 (300 ^ 100 = 328). Being computed, the picture
// is the same in each run.
TestImage photo(int width, int height) {
    TestImage image(width, height, kBlack);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.at(x, y) = Rgba{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                                  static_cast<std::uint8_t>(x ^ y), 255};
    return image;
}

// Holds what a drawing benchmark needs for its whole length: COM, the imaging factory and a 240 x
// 320 surface selected into a DC. An IImage made through `factory` has to be released before the
// Session goes, because the destructor ends COM. `folder` is a member, so it exists before the
// constructor body runs and outlives the destructor body.
struct Session {
    Session() {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IImagingFactory,
                         reinterpret_cast<void**>(&factory));
        BITMAPINFO info{};
        // The negative height makes the bitmap top-down, so row 0 in memory is the top of the
        // screen; at 32 bits a pixel the rows have no padding. drawn() indexes the pixels on both
        // assumptions.
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), 240, -320, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        // `bits` points into memory the bitmap owns, so it is valid until the surface is deleted.
        surface = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        dc = CreateCompatibleDC(nullptr);
        SelectObject(dc, reinterpret_cast<HGDIOBJ>(surface));
    }
    ~Session() {
        // The DC goes first because GDI doesn't delete a bitmap that is still selected into one;
        // likewise the factory is released before COM is closed.
        DeleteDC(dc);
        DeleteObject(reinterpret_cast<HGDIOBJ>(surface));
        factory->Release();
        CoUninitialize();
    }
    // The drawn rectangle's pixels as red, green, blue bytes.
    std::vector<std::uint8_t> drawn(const RECT& r) const {
        std::vector<std::uint8_t> rgb;
        const auto* pixels = static_cast<const std::uint32_t*>(bits);
        for (LONG y = r.top; y < r.bottom; ++y)
            for (LONG x = r.left; x < r.right; ++x) {
                // Pixels are 0x00RRGGBB, 240 to a row: the rectangle starting at (0, 57) begins at
                // index 57 * 240 = 13680.
                const std::uint32_t p = pixels[y * 240 + x];
                rgb.insert(rgb.end(),
                           {std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p)});
            }
        return rgb;
    }
    testsupport::TempDeviceFolder folder;
    IImagingFactory* factory = nullptr;
    HBITMAP surface = nullptr;
    HDC dc = nullptr;
    void* bits = nullptr;
};

// Encoding and storing the picture happen once, before timing starts. An iteration then opens a
// new image object, draws it and releases it, so no state of the object carries over to the next.
void openAndDraw(benchmark::State& state, std::string (*encode)(const TestImage&)) {
    Session session;
    session.folder.put("photo", encode(photo(640, 480)));
    // 640 x 480 scaled to 240 wide is 480 * 240 / 640 = 180 high, hence rows 57 up to but
    // excluding 237.
    const RECT fitted{0, 57, 240, 237};
    for (auto _ : state) {
        IImage* image = nullptr;
        session.factory->CreateImageFromFile(u"\\photo", &image);
        image->Draw(session.dc, &fitted, nullptr);
        image->Release();
    }
}

void BM_OpenAndDrawJpeg640x480(benchmark::State& state) { openAndDraw(state, encodeJpeg); }
void BM_OpenAndDrawPng640x480(benchmark::State& state) { openAndDraw(state, encodePng); }

// Opens the image once outside the timed loop and draws the same object repeatedly, so unlike
// openAndDraw the time leaves out opening and releasing.
void BM_DrawFitted640x480(benchmark::State& state) {
    Session session;
    session.folder.put("photo", encodePng(photo(640, 480)));
    IImage* image = nullptr;
    session.factory->CreateImageFromFile(u"\\photo", &image);
    const RECT fitted{0, 57, 240, 237};
    for (auto _ : state) image->Draw(session.dc, &fitted, nullptr);
    image->Release();
}

// libjpeg's full-size decode of a JPEG, row by row, as red, green, blue bytes.
std::vector<std::uint8_t> decodeFull(const std::string& jpeg, int& width, int& height) {
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    // The error manager must be in place before jpeg_create_decompress, which can already report
    // through it. The standard one ends the process on a fatal error, so there is no failure
    // result to check below.
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    // libjpeg reads straight from the string's memory, so `jpeg` has to stay unchanged until
    // decoding is finished.
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size());
    jpeg_read_header(&info, TRUE);
    // Set between the two calls on purpose: reading the header fills in a default colour space,
    // and starting the decompression fixes the choice.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    // The output size is settled by jpeg_start_decompress, so it is read after that call.
    width = static_cast<int>(info.output_width);
    height = static_cast<int>(info.output_height);
    std::vector<std::uint8_t> rgb(std::size_t(width) * height * 3);
    // jpeg_read_scanlines advances output_scanline itself, which both ends the loop and moves the
    // row pointer on.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = rgb.data() + std::size_t(info.output_scanline) * width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return rgb;
}

// A 4000 x 3000 camera photo (quality 90, 4:2:0) fitted to 240 x 180 on the 240 x 320 screen.
void BM_OpenAndDrawCameraPhoto(benchmark::State& state, Scene scene, bool progressive) {
    constexpr int kWidth = 4000, kHeight = 3000;
    const RECT fitted{0, 57, 240, 237};
    JpegOptions options;
    options.quality = 90;
    options.subsampled = true;
    options.progressive = progressive;
    // The encoder and the scene references draw on this same generator, so psnr_scene and
    // psnr_lanczos compare with the pixels as they were before JPEG compression.
    const auto rows = [scene](int y, std::uint8_t* rgb) {
        sceneRow(scene, kWidth, kHeight, y, rgb);
    };
    const std::string jpeg = encodeJpegRows(kWidth, kHeight, options, rows);
    Session session;
    session.folder.put("photo.jpg", jpeg);
    for (auto _ : state) {
        IImage* image = nullptr;
        // A refused photo ends the benchmark here, before the counters are worked out from a
        // surface nothing was drawn on.
        if (FAILED(session.factory->CreateImageFromFile(u"\\photo.jpg", &image))) {
            state.SkipWithError("the photo was refused");
            return;
        }
        image->Draw(session.dc, &fitted, nullptr);
        image->Release();
    }
    // Iterations draw the same picture into the same place, so the surface read after the loop
    // holds the last draw, and the comparison costs no measured time.
    const std::vector<std::uint8_t> drawn = session.drawn(fitted);
    // From 4000 to 240 one pixel spans 16.67 source columns: pixel 0 takes columns 0 to 15 at 0.06
    // each and column 16 at 0.04. The Lanczos filter reaches 50 columns to either side of the
    // centre.
    const auto area = [](int from, int to) { return areaShares(from, to); };
    const auto lanczos = [](int from, int to) { return lanczosShares(from, to); };
    state.counters["psnr_scene"] = psnr(shrink(kWidth, kHeight, 240, 180, area, rows), drawn);
    state.counters["psnr_lanczos"] = psnr(shrink(kWidth, kHeight, 240, 180, lanczos, rows), drawn);
    int width = 0, height = 0;
    const std::vector<std::uint8_t> full = decodeFull(jpeg, width, height);
    // Measured against the decoded file, this figure leaves out the compression loss and shows the
    // difference made by the drawing path's own decoding and scaling.
    state.counters["psnr_decode"] =
        psnr(shrink(width, height, 240, 180, area,
                    [&](int y, std::uint8_t* rgb) {
                        std::copy_n(full.data() + std::size_t(y) * width * 3, width * 3, rgb);
                    }),
             drawn);
    state.counters["file_MB"] = static_cast<double>(jpeg.size()) / 1e6;
}

BENCHMARK(BM_OpenAndDrawJpeg640x480)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenAndDrawPng640x480)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawFitted640x480)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenAndDrawCameraPhoto, landscape, Scene::landscape, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenAndDrawCameraPhoto, city, Scene::city, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenAndDrawCameraPhoto, portrait, Scene::portrait, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenAndDrawCameraPhoto, foliage, Scene::foliage, false)
    ->Unit(benchmark::kMillisecond);
// The same scene as the first capture, so the two times differ by the progressive coding.
BENCHMARK_CAPTURE(BM_OpenAndDrawCameraPhoto, landscape_progressive, Scene::landscape, true)
    ->Unit(benchmark::kMillisecond);

}  // namespace

// A photo-sized picture decoded and drawn fitted to the boot screen: the conversion's share of
// the work that the imaging library does.
#include <benchmark/benchmark.h>

#include "imaging.h"
#include "platform/files/temp_device_folder.h"
#include "test_pictures.h"

namespace {

using namespace imagingtest;

TestImage photo(int width, int height) {
    TestImage image(width, height, kBlack);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.at(x, y) = Rgba{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                                  static_cast<std::uint8_t>(x ^ y), 255};
    return image;
}

struct Session {
    Session() {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IImagingFactory,
                         reinterpret_cast<void**>(&factory));
        surface = CreateCompatibleBitmap(nullptr, 240, 320);
        dc = CreateCompatibleDC(nullptr);
        SelectObject(dc, reinterpret_cast<HGDIOBJ>(surface));
    }
    ~Session() {
        DeleteDC(dc);
        DeleteObject(reinterpret_cast<HGDIOBJ>(surface));
        factory->Release();
        CoUninitialize();
    }
    testsupport::TempDeviceFolder folder;
    IImagingFactory* factory = nullptr;
    HBITMAP surface = nullptr;
    HDC dc = nullptr;
};

void openAndDraw(benchmark::State& state, std::string (*encode)(const TestImage&)) {
    Session session;
    session.folder.put("photo", encode(photo(640, 480)));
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

void BM_DrawFitted640x480(benchmark::State& state) {
    Session session;
    session.folder.put("photo", encodePng(photo(640, 480)));
    IImage* image = nullptr;
    session.factory->CreateImageFromFile(u"\\photo", &image);
    const RECT fitted{0, 57, 240, 237};
    for (auto _ : state) image->Draw(session.dc, &fitted, nullptr);
    image->Release();
}

BENCHMARK(BM_OpenAndDrawJpeg640x480)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenAndDrawPng640x480)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawFitted640x480)->Unit(benchmark::kMillisecond);

}  // namespace

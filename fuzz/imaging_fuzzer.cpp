// Picture files through the imaging library as the program uses it: the factory opens the file
// (the decoder is chosen by content), the image tells its size and draws itself scaled into a
// rectangle that fits the canvas and into one that the canvas clips.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_device.h"
#include "imaging.h"
#include "windows.h"

namespace {

constexpr int kCanvasWidth = 48;
constexpr int kCanvasHeight = 64;

struct Canvas {
    Canvas() {
        BITMAPINFO info{};
        info.bmiHeader = {
            sizeof(BITMAPINFOHEADER), kCanvasWidth, -kCanvasHeight, 1, 16, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        dc = CreateCompatibleDC(nullptr);
        previous = SelectObject(dc, reinterpret_cast<HGDIOBJ>(bitmap));
    }
    ~Canvas() {
        SelectObject(dc, previous);
        DeleteDC(dc);
        DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap));
    }
    HBITMAP bitmap = nullptr;
    HDC dc = nullptr;
    HGDIOBJ previous = nullptr;
};

IImagingFactory* factory() {
    static IImagingFactory* const instance = [] {
        IImagingFactory* made = nullptr;
        if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) ||
            CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                             IID_IImagingFactory, reinterpret_cast<void**>(&made)) != S_OK)
            std::abort();
        return made;
    }();
    return instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char16_t* path = fuzzsupport::FuzzDevice::instance().store(data, size);
    IImage* image = nullptr;
    if (factory()->CreateImageFromFile(path, &image) != S_OK) return 0;
    ImageInfo info{};
    image->GetImageInfo(&info);
    static Canvas canvas;
    const RECT inside{2, 3, kCanvasWidth - 5, kCanvasHeight - 7};
    const RECT clipped{-20, 40, kCanvasWidth + 30, kCanvasHeight + 9};
    image->Draw(canvas.dc, &inside, nullptr);
    image->Draw(canvas.dc, &clipped, nullptr);
    image->Release();
    return 0;
}

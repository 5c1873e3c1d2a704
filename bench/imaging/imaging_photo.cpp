// A small process on the imaging API, for measuring a photo's whole open-and-draw (time and
// peak memory, with /usr/bin/time -v or the peak this prints):
//   imaging_photo make SCENE WIDTH HEIGHT baseline|progressive FILE
//       writes a camera-like JPEG (quality 90, 4:2:0) of a landscape, city, portrait or foliage
//       scene;
//   imaging_photo open FILE
//       opens FILE through the imaging factory and draws it fitted to a 240 x 320 screen as the
//       conversion does, then prints the sizes and the process's peak resident memory (VmHWM:
//       getrusage's peak would include what the parent had before the exec).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "imaging.h"
#include "photo_scenes.h"
#include "platform/device_folder.h"
#include "test_pictures.h"

namespace {

using namespace imagingbench;

int make(int argc, char** argv) {
    if (argc != 7) return 2;
    Scene scene = Scene::landscape;
    if (std::strcmp(argv[2], "city") == 0) scene = Scene::city;
    if (std::strcmp(argv[2], "portrait") == 0) scene = Scene::portrait;
    if (std::strcmp(argv[2], "foliage") == 0) scene = Scene::foliage;
    const int width = std::atoi(argv[3]), height = std::atoi(argv[4]);
    imagingtest::JpegOptions options;
    options.quality = 90;
    options.subsampled = true;
    options.progressive = std::strcmp(argv[5], "progressive") == 0;
    const std::string jpeg = imagingtest::encodeJpegRows(
        width, height, options,
        [&](int y, std::uint8_t* rgb) { sceneRow(scene, width, height, y, rgb); });
    std::ofstream(argv[6], std::ios::binary) << jpeg;
    std::printf("%s %dx%d %s: %zu bytes\n", sceneName(scene), width, height, argv[5], jpeg.size());
    return 0;
}

// The placement of a width x height picture on a 240 x 320 screen (usable height 287).
RECT fitted(LONG width, LONG height) {
    constexpr LONG kWidth = 240, kHeight = 320, kUsable = 287;
    if (width > kWidth || height > kUsable) {
        if (static_cast<double>(width) / kWidth > static_cast<double>(height) / kUsable) {
            height = std::max<LONG>(1, height * kWidth / width);
            width = kWidth;
        } else {
            width = std::max<LONG>(1, width * kUsable / height);
            height = kUsable;
        }
    }
    const LONG left = (kWidth - width) / 2, top = (kHeight - height) / 2 - kHeight / 24;
    return {left, top, left + width, top + height};
}

int open(const char* file) {
    const std::filesystem::path path = std::filesystem::absolute(file);
    platform::DeviceFolder::setRoot(path.parent_path());
    const std::string name = path.filename().string();
    const std::u16string devicePath = u"\\" + std::u16string(name.begin(), name.end());
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    IImagingFactory* factory = nullptr;
    CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IImagingFactory,
                     reinterpret_cast<void**>(&factory));
    IImage* image = nullptr;
    const HRESULT opened = factory->CreateImageFromFile(devicePath.c_str(), &image);
    int status = 1;
    if (SUCCEEDED(opened)) {
        ImageInfo info{};
        image->GetImageInfo(&info);
        const RECT rect = fitted(static_cast<LONG>(info.Width), static_cast<LONG>(info.Height));
        const HBITMAP surface = CreateCompatibleBitmap(nullptr, 240, 320);
        const HDC dc = CreateCompatibleDC(nullptr);
        SelectObject(dc, reinterpret_cast<HGDIOBJ>(surface));
        const HRESULT drawn = image->Draw(dc, &rect, nullptr);
        DeleteDC(dc);
        DeleteObject(reinterpret_cast<HGDIOBJ>(surface));
        image->Release();
        std::printf("%ux%u drawn into %dx%d: %s", info.Width, info.Height,
                    static_cast<int>(rect.right - rect.left),
                    static_cast<int>(rect.bottom - rect.top),
                    SUCCEEDED(drawn) ? "ok" : "draw failed");
        status = SUCCEEDED(drawn) ? 0 : 1;
    } else {
        std::printf("refused (0x%08X)", static_cast<unsigned>(opened));
    }
    factory->Release();
    CoUninitialize();
    std::ifstream self("/proc/self/status");
    std::string line;
    while (std::getline(self, line))
        if (line.rfind("VmHWM:", 0) == 0)
            std::printf(", peak %s", line.c_str() + line.find_first_not_of(" \t", 6));
    std::printf("\n");
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "make") == 0) return make(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "open") == 0) return open(argv[2]);
    std::fprintf(stderr,
                 "usage: imaging_photo make landscape|city|portrait|foliage WIDTH HEIGHT "
                 "baseline|progressive FILE\n       imaging_photo open FILE\n");
    return 2;
}

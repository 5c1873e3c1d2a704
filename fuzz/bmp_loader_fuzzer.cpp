// BMP files through the shell's bitmap loader (SHLoadDIBitmap): a bitmap that loads is then
// described, read back pixel by pixel at its corners and drawn into a small memory DC.
#include <cstddef>
#include <cstdint>

#include "fuzz_device.h"
#include "windows.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char16_t* path = fuzzsupport::FuzzDevice::instance().store(data, size);
    const HBITMAP bitmap = SHLoadDIBitmap(path);
    if (bitmap == nullptr) return 0;
    BITMAP description{};
    GetObjectW(reinterpret_cast<HGDIOBJ>(bitmap), sizeof description, &description);
    const HDC source = CreateCompatibleDC(nullptr);
    const HGDIOBJ previous = SelectObject(source, reinterpret_cast<HGDIOBJ>(bitmap));
    const int right = description.bmWidth - 1;
    const int bottom = description.bmHeight - 1;
    for (const POINT corner :
         {POINT{0, 0}, POINT{right, 0}, POINT{0, bottom}, POINT{right, bottom}})
        GetPixel(source, corner.x, corner.y);
    const HDC target = CreateCompatibleDC(nullptr);
    const HBITMAP canvas = CreateCompatibleBitmap(target, 16, 16);
    const HGDIOBJ previousCanvas = SelectObject(target, reinterpret_cast<HGDIOBJ>(canvas));
    BitBlt(target, -3, -2, 20, 20, source, 0, 0, SRCCOPY);
    SelectObject(target, previousCanvas);
    DeleteObject(reinterpret_cast<HGDIOBJ>(canvas));
    DeleteDC(target);
    SelectObject(source, previous);
    DeleteDC(source);
    DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap));
    return 0;
}

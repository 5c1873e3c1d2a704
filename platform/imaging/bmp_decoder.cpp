// BMP through the shell's bitmap loader (SHLoadDIBitmap), which checks every header field; the
// loaded bitmap is copied into a 32-bit top-down DIB section and from there into the picture.
// BMP pixels are opaque.
#include "ce_shell.h"
#include "decoders.h"

namespace platform::imaging {

bool isBmp(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M';
}

std::optional<Picture> decodeBmp(LPCWSTR path) {
    const HBITMAP loaded = SHLoadDIBitmap(path);
    if (loaded == nullptr) return std::nullopt;
    BITMAP size{};
    Picture picture;
    std::optional<Picture> result;
    if (GetObjectW(reinterpret_cast<HGDIOBJ>(loaded), sizeof size, &size) != 0 &&
        picture.allocate(size.bmWidth, size.bmHeight)) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = size.bmWidth;
        info.bmiHeader.biHeight = -size.bmHeight;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        const HBITMAP copy = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        const HDC from = CreateCompatibleDC(nullptr);
        const HDC to = CreateCompatibleDC(nullptr);
        if (copy != nullptr && from != nullptr && to != nullptr) {
            const HGDIOBJ oldFrom = SelectObject(from, reinterpret_cast<HGDIOBJ>(loaded));
            const HGDIOBJ oldTo = SelectObject(to, reinterpret_cast<HGDIOBJ>(copy));
            if (BitBlt(to, 0, 0, size.bmWidth, size.bmHeight, from, 0, 0, SRCCOPY)) {
                const auto* source = static_cast<const std::uint8_t*>(bits);
                for (std::size_t i = 0; i < picture.rgba.size(); i += 4) {
                    picture.rgba[i] = source[i + 2];
                    picture.rgba[i + 1] = source[i + 1];
                    picture.rgba[i + 2] = source[i];
                    picture.rgba[i + 3] = 255;
                }
                result = std::move(picture);
            }
            SelectObject(from, oldFrom);
            SelectObject(to, oldTo);
        }
        if (from != nullptr) DeleteDC(from);
        if (to != nullptr) DeleteDC(to);
        if (copy != nullptr) DeleteObject(reinterpret_cast<HGDIOBJ>(copy));
    }
    DeleteObject(reinterpret_cast<HGDIOBJ>(loaded));
    return result;
}

}  // namespace platform::imaging

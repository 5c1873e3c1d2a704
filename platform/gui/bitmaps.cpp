// Compatible bitmaps (5-6-5, as the screen) and DIB sections of 16, 24 and 32 bits, with the
// caller's bit-field masks or the format's standard ones.
#include <optional>

#include "gdi_objects.h"

namespace platform::gui {
namespace {

constexpr int kMaxBitmapSide = 16384;
// Limits the area on top of the sides: 16384 by 1024 is just allowed, 16384 by 1025 is not.
constexpr long long kMaxBitmapPixels = 16LL * 1024 * 1024;

// Starts from the standard format of the bit count and replaces its masks only for BI_BITFIELDS,
// where the three masks are read from bmiColors. An empty result means the header describes
// nothing supported.
std::optional<PixelFormat> dibFormat(const BITMAPINFO& info) {
    const BITMAPINFOHEADER& h = info.bmiHeader;
    const DWORD* masks = reinterpret_cast<const DWORD*>(info.bmiColors);
    PixelFormat f{};
    switch (h.biBitCount) {
        case 16:
            f = kFormat555;
            break;
        case 24:
            f = kFormat24;
            break;
        case 32:
            f = kFormat32;
            break;
        default:
            return std::nullopt;
    }
    if (h.biCompression == BI_BITFIELDS) {
        if (h.biBitCount == 24) return std::nullopt;
        f.masks[0] = masks[0];
        f.masks[1] = masks[1];
        f.masks[2] = masks[2];
        if (!masksValid(f)) return std::nullopt;
    } else if (h.biCompression != BI_RGB) {
        return std::nullopt;
    }
    return f;
}

// Takes long long so that neither the product nor a negated height can overflow: a biHeight of
// -2147483648 arrives as 2147483648 and is refused by the side limit.
bool sizeAllowed(long long width, long long height) {
    return width > 0 && height > 0 && width <= kMaxBitmapSide && height <= kMaxBitmapSide &&
           width * height <= kMaxBitmapPixels;
}

}  // namespace
}  // namespace platform::gui

using namespace platform::gui;

extern "C" {

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
    auto lock = lockState();
    // A null dc is accepted; only a handle that names no DC is an error.
    if (dc && !dcOf(dc)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!sizeAllowed(width, height)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto bitmap = std::make_shared<BitmapObject>();
    bitmap->surface = std::make_shared<Surface>(width, height, kFormat565, false);
    return reinterpret_cast<HBITMAP>(addObject(bitmap));
}

HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset) {
    auto lock = lockState();
    // Cleared before any check, so a failed call leaves the caller with a null pointer.
    if (bits) *bits = nullptr;
    const bool headerUsable =
        info && info->bmiHeader.biSize >= sizeof(BITMAPINFOHEADER) && info->bmiHeader.biPlanes == 1;
    // Stays empty for an unusable header, including a null info. The test of format below then
    // ends the condition before sizeAllowed reads through info.
    std::optional<PixelFormat> format = headerUsable ? dibFormat(*info) : std::nullopt;
    const long long height = headerUsable ? info->bmiHeader.biHeight : 0;
    if ((dc && !dcOf(dc)) || usage != DIB_RGB_COLORS || section || offset || !format ||
        !sizeAllowed(info->bmiHeader.biWidth, height < 0 ? -height : height)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto bitmap = std::make_shared<BitmapObject>();
    // The sign of the height gives only the row order: -240 makes 240 rows stored top first, 240
    // stores the bottom row first.
    bitmap->surface = std::make_shared<Surface>(info->bmiHeader.biWidth,
                                                static_cast<int>(height < 0 ? -height : height),
                                                *format, height > 0);
    bitmap->dibSection = true;
    // Points into the surface's own pixels, so it is good only as long as that surface exists.
    if (bits) *bits = bitmap->surface->bits();
    return reinterpret_cast<HBITMAP>(addObject(bitmap));
}

}  // extern "C"

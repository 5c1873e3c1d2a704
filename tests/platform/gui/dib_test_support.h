// DIB sections for the drawing tests: a BITMAPINFO with room for the three masks.
#pragma once

#include <cstring>

#include "windows.h"

namespace gui_test {

struct DibInfo {
    BITMAPINFOHEADER header;
    DWORD masks[3];
};

inline DibInfo dibInfo(LONG width, LONG height, WORD bits, DWORD compression = BI_RGB,
                       DWORD red = 0, DWORD green = 0, DWORD blue = 0) {
    DibInfo info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = width;
    info.header.biHeight = height;
    info.header.biPlanes = 1;
    info.header.biBitCount = bits;
    info.header.biCompression = compression;
    info.masks[0] = red;
    info.masks[1] = green;
    info.masks[2] = blue;
    return info;
}

inline HBITMAP createDib(const DibInfo& info, void** bits) {
    return CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS,
                            bits, nullptr, 0);
}

// A memory DC holding `bitmap`; the caller deletes both.
inline HDC dcWith(HBITMAP bitmap) {
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, reinterpret_cast<HGDIOBJ>(bitmap));
    return dc;
}

}  // namespace gui_test

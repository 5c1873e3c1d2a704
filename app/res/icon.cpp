// Icon 128: a 16 x 16 icon file (32-bit colour with alpha) drawn here, a white "T" on a blue
// tile with a transparent rim. The platform keeps icons opaque; the bytes form a valid icon file
// all the same.
#include <array>

#include "platform/resources.h"
#include "res/resource.h"
#include "windows.h"

namespace {

constexpr int kSide = 16;
constexpr int kHeaderBytes = 6 + 16;  // icon directory and its one entry
constexpr int kInfoBytes = 40;
constexpr int kColourBytes = kSide * kSide * 4;
constexpr int kMaskBytes = kSide * 4;  // one bit a pixel, rows padded to 32 bits
constexpr int kImageBytes = kInfoBytes + kColourBytes + kMaskBytes;
constexpr int kFileBytes = kHeaderBytes + kImageBytes;

using IconFile = std::array<BYTE, kFileBytes>;

constexpr void put16(IconFile& file, int offset, unsigned value) {
    file[offset] = static_cast<BYTE>(value);
    file[offset + 1] = static_cast<BYTE>(value >> 8);
}

constexpr void put32(IconFile& file, int offset, unsigned value) {
    put16(file, offset, value & 0xFFFF);
    put16(file, offset + 2, value >> 16);
}

// Blue, green, red, alpha of the pixel at column x of row y (row 0 at the top).
constexpr std::array<BYTE, 4> pixelAt(int x, int y) {
    const bool rim = x == 0 || y == 0 || x == kSide - 1 || y == kSide - 1;
    const bool bar = y >= 3 && y <= 5 && x >= 3 && x <= 12;
    const bool stem = y >= 3 && y <= 12 && x >= 7 && x <= 8;
    if (rim) return {0, 0, 0, 0};
    if (bar || stem) return {0xFF, 0xFF, 0xFF, 0xFF};
    return {0xC8, 0x5A, 0x1E, 0xFF};
}

constexpr IconFile drawIcon() {
    IconFile file{};
    put16(file, 2, 1);  // type: icon
    put16(file, 4, 1);  // one image
    file[6] = kSide;
    file[7] = kSide;
    put16(file, 10, 1);   // planes
    put16(file, 12, 32);  // bits per pixel
    put32(file, 14, kImageBytes);
    put32(file, 18, kHeaderBytes);

    const int info = kHeaderBytes;
    put32(file, info, kInfoBytes);
    put32(file, info + 4, kSide);
    put32(file, info + 8, 2 * kSide);  // colour rows and mask rows
    put16(file, info + 12, 1);
    put16(file, info + 14, 32);
    put32(file, info + 20, kColourBytes + kMaskBytes);

    const int colours = info + kInfoBytes;
    for (int row = 0; row < kSide; ++row) {
        const int y = kSide - 1 - row;  // stored bottom row first
        for (int x = 0; x < kSide; ++x) {
            const auto pixel = pixelAt(x, y);
            for (int channel = 0; channel < 4; ++channel)
                file[colours + (row * kSide + x) * 4 + channel] = pixel[channel];
        }
    }
    return file;  // the mask stays zero: the alpha channel decides
}

constexpr IconFile iconFile = drawIcon();

const platform::ResourceEntry iconResource(platform::ResourceId::fromPointer(RT_GROUP_ICON),
                                           IDR_MAINFRAME, iconFile.data(), iconFile.size());

}  // namespace

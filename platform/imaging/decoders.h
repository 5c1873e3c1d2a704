// The decoders behind the imaging factory. Each gives its picture as 8-bit red, green, blue and
// alpha (not premultiplied), rows top first; or nothing when the content is not its format, is
// damaged or truncated, or would decode to more than kMaxSide x kMaxSide or kMaxPixels pixels.
// Transparency means one thing in every format: PNG's alpha and transparency chunks, GIF's
// transparent colour and the alpha mask of a 16 or 32-bit BMP all become alpha, with which Draw
// blends the picture over what the target holds.
// PNG and GIF take the whole file's bytes, BMP its device path (for the shell's loader) too;
// JPEG reads the open file as it decodes and may keep a reduced copy of the picture.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "ce_gui.h"
#include "ce_types.h"

namespace platform::imaging {

inline constexpr int kMaxSide = 16384;
inline constexpr long long kMaxPixels = 16LL * 1024 * 1024;

struct Picture {
    int width = 0;  // of the pixels held
    int height = 0;
    // The size the file gives, which GetImageInfo reports: larger than the pixels held where
    // the decoder kept a reduced copy.
    int fileWidth = 0;
    int fileHeight = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4 bytes

    static bool withinLimits(long long newWidth, long long newHeight) {
        return newWidth > 0 && newHeight > 0 && newWidth <= kMaxSide && newHeight <= kMaxSide &&
               newWidth * newHeight <= kMaxPixels;
    }
    // Sizes the pixels for width x height, which is also the file's size; false for a size
    // outside the limits.
    bool allocate(long long newWidth, long long newHeight) {
        if (!withinLimits(newWidth, newHeight)) return false;
        width = fileWidth = static_cast<int>(newWidth);
        height = fileHeight = static_cast<int>(newHeight);
        rgba.assign(static_cast<std::size_t>(newWidth * newHeight) * 4, 0);
        return true;
    }
    std::uint8_t* pixel(int x, int y) {
        return rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
    }
    const std::uint8_t* pixel(int x, int y) const {
        return rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
    }
};

bool isJpeg(std::span<const std::uint8_t> bytes);
bool isPng(std::span<const std::uint8_t> bytes);
bool isGif(std::span<const std::uint8_t> bytes);
bool isBmp(std::span<const std::uint8_t> bytes);

// The scale n/8 (n from 1 to 8) at which a width x height JPEG is decoded on a device whose screen
// is `screen`. Pictures are shown fitted into the screen's width and the height above its bottom
// bar, H - H/24 - 20 (the room the program's placement gives them), and never enlarged. The scale
// is the smallest whose output, rounded up as libjpeg rounds it, has at least four and a half
// pixels for each shown pixel across and down, or 8/8 where none has; where that output is over
// the pixel limits, the largest scale within them (1/8 when none is: the file is then refused).
unsigned jpegScale(long long width, long long height, SIZE screen);
// `file` is open for reading at its first byte; the picture is decoded at jpegScale.
std::optional<Picture> decodeJpeg(HANDLE file, SIZE screen);
std::optional<Picture> decodePng(std::span<const std::uint8_t> bytes);
std::optional<Picture> decodeGif(std::span<const std::uint8_t> bytes);
// `bytes` are the file's at `path`, for the alpha the shell's loader does not keep.
std::optional<Picture> decodeBmp(LPCWSTR path, std::span<const std::uint8_t> bytes);

}  // namespace platform::imaging

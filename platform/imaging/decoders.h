// The decoders behind the imaging factory. Each takes a whole file's bytes (BMP: the file's
// device path, for the shell's loader) and gives its picture as 8-bit red, green, blue and alpha
// (not premultiplied), rows top first; or nothing when the content is not its format, is
// damaged or truncated, or is larger than kMaxSide x kMaxSide or kMaxPixels pixels.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "ce_types.h"

namespace platform::imaging {

inline constexpr int kMaxSide = 16384;
inline constexpr long long kMaxPixels = 16LL * 1024 * 1024;

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4 bytes

    // Sizes the pixels for width x height; false for a size outside the limits.
    bool allocate(long long newWidth, long long newHeight) {
        if (newWidth <= 0 || newHeight <= 0 || newWidth > kMaxSide || newHeight > kMaxSide ||
            newWidth * newHeight > kMaxPixels)
            return false;
        width = static_cast<int>(newWidth);
        height = static_cast<int>(newHeight);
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

std::optional<Picture> decodeJpeg(std::span<const std::uint8_t> bytes);
std::optional<Picture> decodePng(std::span<const std::uint8_t> bytes);
std::optional<Picture> decodeGif(std::span<const std::uint8_t> bytes);
std::optional<Picture> decodeBmp(LPCWSTR path);

}  // namespace platform::imaging

// Pixel memory of bitmaps, DIB sections, window surfaces and the desktop, in the formats the
// device uses: 16 bits with channel masks (5-6-5 or 5-5-5), 24-bit blue-green-red and 32-bit
// with masks (x-8-8-8 by default). Rows are stored top first or, for bottom-up DIBs, bottom
// first; `row(y)` always takes the visible row y. Channels scale between their widths by
// rounding, so 5-6-5 survives a round trip through 8 bits per channel unchanged.
#pragma once

#include <cstdint>
#include <memory>

#include "region.h"

namespace platform::gui {

struct Rgb {
    std::uint8_t r;
    std::uint8_t g;
    std::uint8_t b;
    bool operator==(const Rgb&) const = default;
};

Rgb rgbOf(DWORD colorRef);
DWORD colorRefOf(Rgb c);
std::uint16_t rgb565Of(Rgb c);
Rgb rgbOf565(std::uint16_t value);

struct PixelFormat {
    int bitsPerPixel;  // 16, 24 or 32
    DWORD masks[3];    // red, green, blue; unused for 24 bits
    bool operator==(const PixelFormat&) const = default;
};

inline constexpr PixelFormat kFormat565{16, {0xF800, 0x07E0, 0x001F}};
inline constexpr PixelFormat kFormat555{16, {0x7C00, 0x03E0, 0x001F}};
inline constexpr PixelFormat kFormat24{24, {0xFF0000, 0x00FF00, 0x0000FF}};
inline constexpr PixelFormat kFormat32{32, {0xFF0000, 0x00FF00, 0x0000FF}};

// True when every mask is a non-empty run of bits inside the pixel and no two overlap.
bool masksValid(const PixelFormat& format);

class Surface {
  public:
    // Zero-filled pixels; rows padded to 4 bytes.
    Surface(int width, int height, const PixelFormat& format, bool bottomUp);

    int width() const { return width_; }
    int height() const { return height_; }
    int stride() const { return stride_; }
    bool bottomUp() const { return bottomUp_; }
    const PixelFormat& format() const { return format_; }
    std::uint8_t* bits() { return bits_.get(); }
    RECT bounds() const { return RECT{0, 0, width_, height_}; }

    std::uint8_t* row(int y) {
        return bits_.get() + static_cast<std::size_t>(bottomUp_ ? height_ - 1 - y : y) * stride_;
    }
    const std::uint8_t* row(int y) const {
        return bits_.get() + static_cast<std::size_t>(bottomUp_ ? height_ - 1 - y : y) * stride_;
    }

    Rgb get(int x, int y) const;
    void set(int x, int y, Rgb c);
    // Fills `r` ∩ `clip` ∩ the surface.
    void fill(const RECT& r, const Region& clip, Rgb c);
    // Mixes `c` into the pixel with weight coverage / 255.
    void blend(int x, int y, Rgb c, std::uint8_t coverage);

  private:
    int width_;
    int height_;
    int stride_;
    bool bottomUp_;
    PixelFormat format_;
    std::unique_ptr<std::uint8_t[]> bits_;
};

// Copies `from` (a rectangle of `source`) onto `to` (a rectangle of `target`, clipped to
// `clip`), scaling by the nearest pixel. Destination pixels whose source lies outside `source`
// stay untouched. Sizes must be positive.
void copyPixels(Surface& target, const RECT& to, const Region& clip, const Surface& source,
                const RECT& from);

}  // namespace platform::gui

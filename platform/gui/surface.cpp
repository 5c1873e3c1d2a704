// Pixel access and block copies for every surface format. Copies between surfaces of the same
// format and size take whole rows; everything else goes pixel by pixel through 8-bit channels.
#include "surface.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace platform::gui {

// Converts colours between COLORREF, 8-bit channels and the packed pixels of a format, and builds
// all drawing on that. pack() and unpack() work from a format's masks, while 24-bit pixels have a
// fixed byte order and bypass them. get() and set() handle one pixel without checking its
// position, so fill() and copyPixels() first cut their area to the surface. Rows are reached
// through row(), which hides whether the memory runs top first or bottom first.
Rgb rgbOf(DWORD colorRef) {
    return Rgb{static_cast<std::uint8_t>(colorRef & 0xFF),
               static_cast<std::uint8_t>((colorRef >> 8) & 0xFF),
               static_cast<std::uint8_t>((colorRef >> 16) & 0xFF)};
}

DWORD colorRefOf(Rgb c) {
    return static_cast<DWORD>(c.r) | (static_cast<DWORD>(c.g) << 8) |
           (static_cast<DWORD>(c.b) << 16);
}

namespace {

// The mask must not be zero: the count would then be 32, too far to shift a DWORD. masksValid()
// rejects such a format.
int shiftOf(DWORD mask) { return std::countr_zero(mask); }
// The largest value the channel can hold: 0x07E0 shifted down by 5 gives 63.
DWORD maxOf(DWORD mask) { return mask >> shiftOf(mask); }

// Adding half of max rounds to the nearest value. For 16 of 31 this is (4080 + 15) / 31 = 132, and
// narrow() turns 132 back into (4092 + 127) / 255 = 16.
std::uint8_t widen(DWORD value, DWORD max) {
    return static_cast<std::uint8_t>((value * 255 + max / 2) / max);
}

DWORD narrow(std::uint8_t value, DWORD max) { return (value * max + 127) / 255; }

// Bits outside the three masks come out as zero. In 5-6-5 the colour 0x10, 0x30, 0x80 narrows to
// 2, 12 and 16, which pack into 0x1190.
DWORD pack(const PixelFormat& f, Rgb c) {
    return (narrow(c.r, maxOf(f.masks[0])) << shiftOf(f.masks[0])) |
           (narrow(c.g, maxOf(f.masks[1])) << shiftOf(f.masks[1])) |
           (narrow(c.b, maxOf(f.masks[2])) << shiftOf(f.masks[2]));
}

Rgb unpack(const PixelFormat& f, DWORD v) {
    auto channel = [&](DWORD mask) { return widen((v & mask) >> shiftOf(mask), maxOf(mask)); };
    return Rgb{channel(f.masks[0]), channel(f.masks[1]), channel(f.masks[2])};
}

}  // namespace

std::uint16_t rgb565Of(Rgb c) { return static_cast<std::uint16_t>(pack(kFormat565, c)); }
Rgb rgbOf565(std::uint16_t value) { return unpack(kFormat565, value); }

bool masksValid(const PixelFormat& format) {
    // The masks of a 24-bit format are not used for its pixels, so they are not checked.
    if (format.bitsPerPixel == 24) return true;
    const DWORD limit = format.bitsPerPixel == 32 ? 0xFFFFFFFFu : 0xFFFFu;
    DWORD seen = 0;
    for (DWORD mask : format.masks) {
        // The test for zero has to come before shiftOf() is applied to the mask below.
        if (mask == 0 || (mask & ~limit) != 0 || (mask & seen) != 0) return false;
        // Adding one to a solid run carries through all its bits: 0x07E0 gives 0x3F, and 0x3F &
        // 0x40 is 0. A mask with a gap such as 0x0500 gives 5, and 5 & 6 is 4, so it is refused.
        const DWORD run = mask >> shiftOf(mask);
        if ((run & (run + 1)) != 0) return false;  // not one contiguous run of ones
        seen |= mask;
    }
    return true;
}

// The stride rounds the row up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, which take
// 16 bytes. stride_ is declared before bits_, so it is already set when the allocation uses it.
Surface::Surface(int width, int height, const PixelFormat& format, bool bottomUp)
    : width_(width),
      height_(height),
      stride_(((width * format.bitsPerPixel + 31) / 32) * 4),
      bottomUp_(bottomUp),
      format_(format),
      bits_(new std::uint8_t[static_cast<std::size_t>(stride_) * height]()) {}

// The caller must keep x and y inside the surface. The bytes are put together low byte first,
// whatever the byte order of the machine.
Rgb Surface::get(int x, int y) const {
    const std::uint8_t* p = row(y);
    switch (format_.bitsPerPixel) {
        case 16: {
            const std::size_t at = static_cast<std::size_t>(x) * 2;
            return unpack(format_, p[at] | (p[at + 1] << 8));
        }
        case 24: {
            const std::uint8_t* q = p + static_cast<std::size_t>(x) * 3;
            return Rgb{q[2], q[1], q[0]};
        }
        default: {
            const std::uint8_t* q = p + static_cast<std::size_t>(x) * 4;
            return unpack(format_, static_cast<DWORD>(q[0]) | (static_cast<DWORD>(q[1]) << 8) |
                                       (static_cast<DWORD>(q[2]) << 16) |
                                       (static_cast<DWORD>(q[3]) << 24));
        }
    }
}

void Surface::set(int x, int y, Rgb c) {
    std::uint8_t* p = row(y);
    switch (format_.bitsPerPixel) {
        case 16: {
            const DWORD v = pack(format_, c);
            const std::size_t at = static_cast<std::size_t>(x) * 2;
            p[at] = static_cast<std::uint8_t>(v);
            p[at + 1] = static_cast<std::uint8_t>(v >> 8);
            break;
        }
        case 24: {
            std::uint8_t* q = p + static_cast<std::size_t>(x) * 3;
            q[0] = c.b;
            q[1] = c.g;
            q[2] = c.r;
            break;
        }
        default: {
            const DWORD v = pack(format_, c);
            std::uint8_t* q = p + static_cast<std::size_t>(x) * 4;
            for (int i = 0; i < 4; ++i) q[i] = static_cast<std::uint8_t>(v >> (8 * i));
        }
    }
}

// The colour is packed into the pixel's bytes once and then laid down row by row.
void Surface::fill(const RECT& r, const Region& clip, Rgb c) {
    // Cutting to the bounds first keeps the raw row writes below inside the allocation, even when
    // the rectangle or the clip reaches beyond it.
    Region area(intersection(r, bounds()));
    area.intersect(clip);
    const std::size_t bytesPerPixel = static_cast<std::size_t>(format_.bitsPerPixel) / 8;
    std::uint8_t pixel[4];
    if (format_.bitsPerPixel == 24) {
        pixel[0] = c.b;
        pixel[1] = c.g;
        pixel[2] = c.r;
    } else {
        const DWORD v = pack(format_, c);
        for (std::size_t i = 0; i < bytesPerPixel; ++i)
            pixel[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    for (const RECT& part : area.rects()) {
        // An empty part would still receive the first pixel, and a negative width would turn into
        // a huge unsigned byte count.
        if (part.right <= part.left) continue;
        const std::size_t bytes = static_cast<std::size_t>(part.right - part.left) * bytesPerPixel;
        for (int y = part.top; y < part.bottom; ++y) {
            // One pixel, then the run laid so far copied onto its end, doubling it each time.
            std::uint8_t* at = row(y) + static_cast<std::size_t>(part.left) * bytesPerPixel;
            std::memcpy(at, pixel, bytesPerPixel);
            // For 5 pixels of 2 bytes the copies take 2, 4 and then the remaining 2 bytes. A copy
            // is no longer than the run before it, so source and destination do not overlap.
            for (std::size_t done = bytesPerPixel; done < bytes; done *= 2)
                std::memcpy(at + done, at, std::min(done, bytes - done));
        }
    }
}

// Coverage 0 leaves the pixel's bytes as they are, and 255 writes the colour without reading what
// lies below. In between, the mix is rounded: white over black at 128 gives (32640 + 127) / 255 =
// 128 per channel.
void Surface::blend(int x, int y, Rgb c, std::uint8_t coverage) {
    if (coverage == 0) return;
    if (coverage == 255) {
        set(x, y, c);
        return;
    }
    const Rgb under = get(x, y);
    auto mix = [&](std::uint8_t top, std::uint8_t bottom) {
        return static_cast<std::uint8_t>((top * coverage + bottom * (255 - coverage) + 127) / 255);
    };
    set(x, y, Rgb{mix(c.r, under.r), mix(c.g, under.g), mix(c.b, under.b)});
}

namespace {

// Source coordinate of destination offset `d` for a span of `to` pixels drawn from `from`
// pixels: the source pixel under the destination pixel's centre.
int sourceOffset(int d, int to, int from) {
    // Doubling keeps the half pixel in whole numbers. Shrinking 4 pixels to 2 takes source pixels
    // 1 and 3; stretching 2 to 4 takes 0, 0, 1, 1. The 64-bit product leaves room for large spans,
    // and `to` must not be zero.
    return static_cast<int>((static_cast<long long>(2 * d + 1) * from) / (2LL * to));
}

}  // namespace

void copyPixels(Surface& target, const RECT& to, const Region& clip, const Surface& source,
                const RECT& from) {
    const int toW = to.right - to.left, toH = to.bottom - to.top;
    const int fromW = from.right - from.left, fromH = from.bottom - from.top;
    Region area(intersection(to, target.bounds()));
    area.intersect(clip);
    const bool sameScale = toW == fromW && toH == fromH;
    // Equality covers depth and masks but not the row order, which may differ because row()
    // resolves it on both sides.
    const bool sameFormat = target.format() == source.format();
    const int bytesPerPixel = target.format().bitsPerPixel / 8;
    for (const RECT& part : area.rects()) {
        for (int y = part.top; y < part.bottom; ++y) {
            const int sy =
                from.top + (sameScale ? y - to.top : sourceOffset(y - to.top, toH, fromH));
            // A row that falls outside the source is skipped, which leaves the target's row as it
            // was.
            if (sy < 0 || sy >= source.height()) continue;
            int x = part.left;
            if (sameScale && sameFormat) {
                // Whole run of the row that lies inside the source.
                int first = std::max<int>(part.left, to.left - from.left);
                // Source column 0 lands on target column to.left - from.left. With to.left 10,
                // from.left -3 and a source 20 wide, the run can cover columns 13 up to, but not
                // including, 33.
                int last = std::min<int>(part.right, to.left - from.left + source.width());
                if (first < last) {
                    std::memcpy(
                        target.row(y) + static_cast<std::size_t>(first) * bytesPerPixel,
                        source.row(sy) +
                            static_cast<std::size_t>(first - to.left + from.left) * bytesPerPixel,
                        static_cast<std::size_t>(last - first) * bytesPerPixel);
                }
                continue;
            }
            // Scaled copies and copies between formats convert each pixel through Rgb.
            for (; x < part.right; ++x) {
                const int sx =
                    from.left + (sameScale ? x - to.left : sourceOffset(x - to.left, toW, fromW));
                if (sx < 0 || sx >= source.width()) continue;
                target.set(x, y, source.get(sx, sy));
            }
        }
    }
}

}  // namespace platform::gui

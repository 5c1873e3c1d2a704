// 5-6-5 pixels as 8-bit channels. Widening repeats a channel's top bits in the low bits it
// gains (bit replication): 0 stays 0, the largest value becomes 255, and the result is the
// one every common picture tool computes, so screenshots, the emulator's window and pictures
// exported from the flash all show a 5-6-5 pixel as the same bytes.
#pragma once

#include <cstdint>

namespace platform {

struct Rgb888 {
    std::uint8_t r;
    std::uint8_t g;
    std::uint8_t b;
    bool operator==(const Rgb888&) const = default;
};

constexpr Rgb888 widen565(std::uint16_t pixel) {
    const unsigned r = pixel >> 11;
    const unsigned g = (pixel >> 5) & 0x3F;
    const unsigned b = pixel & 0x1F;
    return {static_cast<std::uint8_t>(r << 3 | r >> 2), static_cast<std::uint8_t>(g << 2 | g >> 4),
            static_cast<std::uint8_t>(b << 3 | b >> 2)};
}

}  // namespace platform

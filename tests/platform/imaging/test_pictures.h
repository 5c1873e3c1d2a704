// Pictures for the imaging tests, made in the test: an RGBA image and its encodings as JPEG
// (libjpeg), PNG (libpng), GIF (giflib; pixels with alpha 0 become the transparent index, the
// others index a table of the image's colours) and BMP (24-bit, bottom row first).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace imagingtest {

struct Rgba {
    std::uint8_t r, g, b, a;
};

struct TestImage {
    int width;
    int height;
    std::vector<Rgba> pixels;  // rows top first

    TestImage(int w, int h, Rgba fill) : width(w), height(h), pixels(std::size_t(w) * h, fill) {}
    Rgba& at(int x, int y) { return pixels[std::size_t(y) * width + x]; }
    const Rgba& at(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
};

inline constexpr Rgba kRed{255, 0, 0, 255};
inline constexpr Rgba kGreen{0, 255, 0, 255};
inline constexpr Rgba kBlue{0, 0, 255, 255};
inline constexpr Rgba kWhite{255, 255, 255, 255};
inline constexpr Rgba kBlack{0, 0, 0, 255};
inline constexpr Rgba kClear{0, 0, 0, 0};

// Four quadrants: red top left, green top right, blue bottom left, white bottom right.
TestImage quadrants(int width, int height);

std::string encodeJpeg(const TestImage& image);
std::string encodePng(const TestImage& image);
std::string encodeGif(const TestImage& image);  // at most 255 colours
std::string encodeBmp(const TestImage& image);

// A GIF of a width x height screen with one frame per entry, each filled with colour `index`
// of `colours` (the global table).
struct GifFrame {
    int left, top, width, height, index;
};
std::string encodeGifFrames(int width, int height, const std::vector<GifFrame>& frames,
                            const std::vector<Rgba>& colours);

}  // namespace imagingtest

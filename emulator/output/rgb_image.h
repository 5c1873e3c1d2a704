// A host-side 24-bit picture in memory: what the emulator draws before writing it as a BMP file
// for the device. Pixels are stored top row first; there is no alpha and no colour management.
#pragma once

#include <cstdint>
#include <vector>

namespace emulator {

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    bool operator==(const Rgb&) const = default;
};

// A rectangle that holds its left and top edges but not its right and bottom edges.
struct PixelRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    int width() const { return right - left; }
    int height() const { return bottom - top; }
};

class RgbImage {
  public:
    RgbImage(int width, int height, Rgb background = {});

    int width() const { return width_; }
    int height() const { return height_; }
    Rgb at(int x, int y) const;
    // Writes outside the picture are dropped, so shapes may overlap its edges.
    void set(int x, int y, Rgb colour);
    void fill(const PixelRect& rect, Rgb colour);

  private:
    int width_;
    int height_;
    std::vector<Rgb> pixels_;
};

}  // namespace emulator

// Writes a picture as an uncompressed 24-bit Windows BMP file (14-byte file header, 40-byte
// BITMAPINFOHEADER, rows bottom-up, each row padded to a multiple of four bytes), the form the
// device's SHLoadDIBitmap and every common viewer read. No palette, no compression, no colour
// profile.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "output/rgb_image.h"

namespace emulator {

std::vector<std::uint8_t> encodeBmp24(const RgbImage& image);

// Creates `file` with the encoded picture. An existing file is never replaced: that, like any
// write failure, throws std::runtime_error naming the file.
void writeNewBmp(const std::filesystem::path& file, const RgbImage& image);

}  // namespace emulator

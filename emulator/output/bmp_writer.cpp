// The BMP encoder: both headers in little-endian order, then the rows from the bottom up, each
// padded with zero bytes to a multiple of four.
#include "output/bmp_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace emulator {
namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;

void putLe16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void putLe32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

std::size_t paddedRowBytes(int width) { return (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4; }

}  // namespace

std::vector<std::uint8_t> encodeBmp24(const RgbImage& image) {
    const std::size_t rowBytes = paddedRowBytes(image.width());
    const std::size_t pixelBytes = rowBytes * static_cast<std::size_t>(image.height());
    const std::size_t offset = kFileHeaderSize + kInfoHeaderSize;

    std::vector<std::uint8_t> out;
    out.reserve(offset + pixelBytes);
    out.push_back('B');
    out.push_back('M');
    putLe32(out, static_cast<std::uint32_t>(offset + pixelBytes));
    putLe32(out, 0);  // two reserved words
    putLe32(out, static_cast<std::uint32_t>(offset));

    putLe32(out, kInfoHeaderSize);
    putLe32(out, static_cast<std::uint32_t>(image.width()));
    putLe32(out, static_cast<std::uint32_t>(image.height()));  // positive: bottom-up rows
    putLe16(out, 1);                                           // planes
    putLe16(out, 24);                                          // bits per pixel
    putLe32(out, 0);                                           // BI_RGB
    putLe32(out, static_cast<std::uint32_t>(pixelBytes));
    putLe32(out, 2835);  // 72 dots per inch, horizontally
    putLe32(out, 2835);  // and vertically
    putLe32(out, 0);     // colours used
    putLe32(out, 0);     // important colours

    for (int y = image.height() - 1; y >= 0; --y) {
        for (int x = 0; x < image.width(); ++x) {
            const Rgb pixel = image.at(x, y);
            out.push_back(pixel.b);
            out.push_back(pixel.g);
            out.push_back(pixel.r);
        }
        out.resize(out.size() + rowBytes - static_cast<std::size_t>(image.width()) * 3, 0);
    }
    return out;
}

void writeNewBmp(const std::filesystem::path& file, const RgbImage& image) {
    const std::vector<std::uint8_t> bytes = encodeBmp24(image);
    // "x": exclusive creation, so a file that appeared meanwhile is kept as well.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(file.c_str(), "wbx"),
                                                        &std::fclose);
    if (!out)
        throw std::runtime_error("cannot create " + file.string() + ": " + std::strerror(errno));
    if (std::fwrite(bytes.data(), 1, bytes.size(), out.get()) != bytes.size() ||
        std::fflush(out.get()) != 0)
        throw std::runtime_error("cannot write " + file.string() + ": " + std::strerror(errno));
}

}  // namespace emulator

// Ready picture files for the tests: a 54-byte BMP header with 16 bits a pixel and no
// compression, then width x height 5-6-5 pixels, top row first, the form the program sends to
// the flash unchanged. The pixels are a pattern that differs from pixel to pixel.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

namespace emulator {

struct ReadyPicture {
    int width;
    int height;
    std::vector<std::uint16_t> pixels;

    ReadyPicture(int w, int h, std::uint16_t seed = 1) : width(w), height(h) {
        for (int i = 0; i < w * h; ++i)
            pixels.push_back(static_cast<std::uint16_t>((i * 2654435761u + seed) >> 7));
    }

    std::size_t pixelBytes() const { return pixels.size() * 2; }

    // The bytes the update sends to the flash: width, height, pixels.
    std::vector<std::uint8_t> flashBytes() const {
        std::vector<std::uint8_t> bytes;
        const auto put32 = [&](std::uint32_t value) {
            for (int i = 0; i < 4; ++i)
                bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        };
        put32(static_cast<std::uint32_t>(width));
        put32(static_cast<std::uint32_t>(height));
        for (std::uint16_t pixel : pixels) {
            bytes.push_back(static_cast<std::uint8_t>(pixel));
            bytes.push_back(static_cast<std::uint8_t>(pixel >> 8));
        }
        return bytes;
    }

    void write(const std::filesystem::path& file) const {
        std::vector<std::uint8_t> bytes(54, 0);
        const auto put = [&](std::size_t at, std::uint32_t value, int size) {
            for (int i = 0; i < size; ++i)
                bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
        };
        bytes[0] = 'B';
        bytes[1] = 'M';
        put(2, static_cast<std::uint32_t>(54 + pixelBytes()), 4);
        put(10, 54, 4);
        put(14, 40, 4);
        put(18, static_cast<std::uint32_t>(width), 4);
        put(22, static_cast<std::uint32_t>(height), 4);
        put(26, 1, 2);
        put(28, 16, 2);
        put(34, static_cast<std::uint32_t>(pixelBytes()), 4);
        const std::vector<std::uint8_t> flash = flashBytes();
        bytes.insert(bytes.end(), flash.begin() + 8, flash.end());
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
};

}  // namespace emulator

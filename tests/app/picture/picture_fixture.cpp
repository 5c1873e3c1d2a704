/*
 * Builds boot picture files byte by byte, takes them apart again, and gives tests access to files
 * by device path. The writer and the parser share one layout: a 54-byte little-endian header, then
 * 16-bit pixels. BootPicture::pixel() relies on the width and data that parseBootPicture() fills
 * in.
 */
#include "picture_fixture.h"

#include <fstream>

#include "afxwin.h"

namespace picturetest {
namespace {

std::uint32_t get32(const std::vector<std::uint8_t>& b, std::size_t at) {
    // The top byte is made unsigned before the shift, because a byte of 0x80 or more moved up by
    // 24 does not fit a signed int.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
}

std::uint16_t get16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

void put32(std::string& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}

}  // namespace

std::uint16_t BootPicture::pixel(int x, int y) const {
    // Rows follow each other without padding: at width 101, pixel (0, 1) starts at 54 + 101 * 2 =
    // 256. Neither coordinate is checked against the picture.
    return get16(data, 54 + (std::size_t(y) * width + x) * 2);
}

BootPicture parseBootPicture(const std::vector<std::uint8_t>& file) {
    BootPicture p;
    p.bytes = file.size();
    // A file shorter than the header yields only its length; data stays empty, so pixel() must not
    // be called on the result.
    if (file.size() < 54) return p;
    p.type = get16(file, 0);
    p.fileSize = get32(file, 2);
    p.reserved = get32(file, 6);
    p.pixelOffset = get32(file, 10);
    p.infoSize = get32(file, 14);
    p.width = static_cast<std::int32_t>(get32(file, 18));
    p.height = static_cast<std::int32_t>(get32(file, 22));
    p.planes = get16(file, 26);
    p.bitCount = get16(file, 28);
    p.compression = get32(file, 30);
    p.imageSize = get32(file, 34);
    for (int i = 0; i < 4; ++i) p.tail[i] = get32(file, 38 + 4 * std::size_t(i));
    // Keeps the header too, which is why pixel() counts from 54.
    p.data = file;
    return p;
}

std::string bootPictureBytes(std::int32_t width, std::int32_t height,
                             const std::vector<std::uint16_t>& pixels, std::uint32_t fileSize,
                             std::uint16_t bitCount, std::uint32_t compression) {
    std::string b(54, '\0');
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, fileSize);
    put32(b, 10, 54);
    put32(b, 14, 40);
    // A negative height survives the cast: -2 is stored as 0xFFFFFFFE and parsed back as -2.
    put32(b, 18, static_cast<std::uint32_t>(width));
    put32(b, 22, static_cast<std::uint32_t>(height));
    b[26] = 1;
    b[28] = static_cast<char>(bitCount);
    put32(b, 30, compression);
    // Counted from the pixels given, not from width and height, so a header may claim 5000 x 4000
    // while the file holds no pixels.
    put32(b, 34, static_cast<std::uint32_t>(pixels.size() * 2));
    for (std::uint16_t p : pixels) {
        b += static_cast<char>(p & 0xFF);
        b += static_cast<char>(p >> 8);
    }
    return b;
}

void PictureFixture::SetUp() {
    bringUp();
    AfxGetApp()->SetCurrentHandles();
    platform::MessageBoxes::clear();
}

void PictureFixture::put(std::u16string_view devicePath, const std::string& bytes) {
    const std::filesystem::path file = hostPath(devicePath);
    std::filesystem::create_directories(file.parent_path());
    // Opening truncates an earlier file, and the temporary stream closes at the end of the
    // statement, so the bytes are on disk before the next call reads them.
    std::ofstream(file, std::ios::binary) << bytes;
}

bool PictureFixture::exists(std::u16string_view devicePath) const {
    return std::filesystem::exists(hostPath(devicePath));
}

std::vector<std::uint8_t> PictureFixture::read(std::u16string_view devicePath) const {
    return apptest::readFile(hostPath(devicePath));
}

}  // namespace picturetest

// An emulated device without the running program, for the picture code: the test thread plays
// the user-interface thread. Device files are written and read through their host paths, and
// boot picture files are made and taken apart here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "program_fixture.h"

namespace picturetest {

// A boot picture file's header fields and pixels, as read back from its bytes.
struct BootPicture {
    std::uint16_t type = 0;
    std::uint32_t fileSize = 0;
    std::uint32_t reserved = 0;
    std::uint32_t pixelOffset = 0;
    std::uint32_t infoSize = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t planes = 0;
    std::uint16_t bitCount = 0;
    std::uint32_t compression = 0;
    std::uint32_t imageSize = 0;
    std::uint32_t tail[4] = {};  // resolutions and colour counts
    std::size_t bytes = 0;       // the whole file's length
    std::vector<std::uint8_t> data;

    std::uint16_t pixel(int x, int y) const;  // top row first, rows unpadded
};
BootPicture parseBootPicture(const std::vector<std::uint8_t>& file);

// A 16-bit BMP-style header (54 bytes) with the given fields, then `pixels` as they are.
std::string bootPictureBytes(std::int32_t width, std::int32_t height,
                             const std::vector<std::uint16_t>& pixels, std::uint32_t fileSize,
                             std::uint16_t bitCount = 16, std::uint32_t compression = 0);

class PictureFixture : public apptest::ProgramFixture {
  protected:
    void SetUp() override;
    // Writes a device file (its folders too).
    void put(std::u16string_view devicePath, const std::string& bytes);
    bool exists(std::u16string_view devicePath) const;
    std::vector<std::uint8_t> read(std::u16string_view devicePath) const;
};

}  // namespace picturetest

// A reader of a device folder's raw nand.bin written for the tests, independent of the driver:
// pages of 2048 data and 64 spare bytes; a block is bad when spare byte 0 of its page 0 or 1 is
// not 0xFF (blocks 0 to 3 always count as good); the boot picture area is the 38 good blocks
// after the first 17 good ones, and the picture's bytes fill its pages in order, beginning with
// the width and height (4 bytes each, little-endian) and then the 5-6-5 pixels, top row first.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

namespace emulator {

class RawNand {
  public:
    static constexpr std::size_t kPageBytes = 2112;
    static constexpr std::size_t kDataBytes = 2048;
    static constexpr std::size_t kPagesPerBlock = 64;

    explicit RawNand(const std::filesystem::path& image) : file_(image, std::ios::binary) {}

    std::vector<std::uint8_t> page(std::size_t number) {
        std::vector<std::uint8_t> bytes(kPageBytes);
        file_.seekg(static_cast<std::streamoff>(number * kPageBytes));
        file_.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(kPageBytes));
        return bytes;
    }

    bool blockBad(std::size_t block) {
        if (block < 4) return false;
        return page(block * kPagesPerBlock)[kDataBytes] != 0xFF ||
               page(block * kPagesPerBlock + 1)[kDataBytes] != 0xFF;
    }

    // The OEM byte's bit 0 of the block's first page is cleared: reserved.
    bool blockReserved(std::size_t block) {
        return (page(block * kPagesPerBlock)[kDataBytes + 1] & 0x01) == 0;
    }

    std::vector<std::size_t> pictureArea(std::size_t blocks) {
        std::size_t block = 0;
        for (std::size_t good = 0; good < 17 && block < blocks; ++block)
            if (!blockBad(block)) ++good;
        std::vector<std::size_t> area;
        for (; area.size() < 38 && block < blocks; ++block)
            if (!blockBad(block)) area.push_back(block);
        return area;
    }

    // The first `count` bytes stored in the area.
    std::vector<std::uint8_t> pictureBytes(const std::vector<std::size_t>& area,
                                           std::size_t count) {
        std::vector<std::uint8_t> bytes;
        for (std::size_t sector = 0; bytes.size() < count; ++sector) {
            const std::vector<std::uint8_t> raw =
                page(area.at(sector / kPagesPerBlock) * kPagesPerBlock + sector % kPagesPerBlock);
            const std::size_t take = std::min(kDataBytes, count - bytes.size());
            bytes.insert(bytes.end(), raw.begin(), raw.begin() + static_cast<long>(take));
        }
        return bytes;
    }

  private:
    std::ifstream file_;
};

}  // namespace emulator

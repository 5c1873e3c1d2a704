// Writes the fuzz targets' seed inputs into fuzz/seeds/<target>/: small valid files of each kind
// a target reads, made here with the test encoders and the driver itself, so that every seed
// is reproducible. Run it from the source tree after a build with TINDRAL_FUZZ on:
//     build/clang-asan/fuzz/make_fuzz_seeds fuzz/seeds
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fmd/fmd.h"
#include "platform/board.h"
#include "platform/debug_log.h"
#include "test_pictures.h"

namespace {

namespace fs = std::filesystem;
namespace hw = platform::hw;
using namespace imagingtest;

fs::path seeds;

void write(const std::string& target, const std::string& name, const std::string& bytes) {
    fs::create_directories(seeds / target);
    std::ofstream(seeds / target / name, std::ios::binary) << bytes;
}

void putLe(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i));
}

// A BMP with a 40-byte info header: `palette` (4 bytes an entry) or `masks` after it, then the
// rows as given.
std::string bmp(int width, int height, int bits, std::uint32_t compression,
                const std::string& extra, const std::string& rows) {
    std::string out = "BM";
    const std::uint32_t offset = 54 + static_cast<std::uint32_t>(extra.size());
    putLe(out, offset + static_cast<std::uint32_t>(rows.size()), 4);
    putLe(out, 0, 4);
    putLe(out, offset, 4);
    putLe(out, 40, 4);
    putLe(out, static_cast<std::uint32_t>(width), 4);
    putLe(out, static_cast<std::uint32_t>(height), 4);
    putLe(out, 1, 2);
    putLe(out, static_cast<std::uint32_t>(bits), 2);
    putLe(out, compression, 4);
    putLe(out, static_cast<std::uint32_t>(rows.size()), 4);
    putLe(out, 2835, 4);
    putLe(out, 2835, 4);
    putLe(out, 0, 4);
    putLe(out, 0, 4);
    return out + extra + rows;
}

// A boot picture file: the 54-byte header (16 bits, no compression, positive height) and
// width x height 5-6-5 pixels, top row first, rows not padded.
std::string bootPicture(int width, int height) {
    std::string pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            putLe(pixels, static_cast<std::uint32_t>(0xF800 >> (x % 3 * 5)) ^ y, 2);
    return bmp(width, height, 16, 0, "", pixels);
}

void pictureSeeds() {
    const TestImage image = quadrants(8, 8);
    write("imaging", "quadrants.jpg", encodeJpeg(image));
    write("imaging", "quadrants.png", encodePng(quadrants(4, 3)));
    write("imaging", "quadrants.gif", encodeGif(quadrants(4, 4)));
    write("imaging", "quadrants.bmp", encodeBmp(quadrants(3, 2)));

    write("bmp_loader", "rgb24.bmp", encodeBmp(quadrants(3, 2)));
    std::string masks;
    for (std::uint32_t mask : {0xF800u, 0x07E0u, 0x001Fu}) putLe(masks, mask, 4);
    write("bmp_loader", "bitfields16.bmp",
          bmp(3, 2, 16, 3, masks,
              std::string("\x00\xF8\xE0\x07\x1F\x00\x00\x00", 8) +
                  std::string("\xFF\xFF\x00\x00\x1F\x00\x00\x00", 8)));
    const std::string palette("\xFF\xFF\xFF\x00\x00\x00\x00\x00", 8);
    write("bmp_loader", "mono.bmp",
          bmp(8, 2, 1, 0, palette, std::string("\xA5\x00\x00\x00\x5A\x00\x00\x00", 8)));
    write("bmp_loader", "palette8.bmp",
          bmp(2, 2, 8, 0, palette, std::string("\x00\x01\x00\x00\x01\x00\x00\x00", 8)));
    write("bmp_loader", "rgb32.bmp", bmp(2, -2, 32, 0, "", std::string(16, '\x7F')));

    write("picture_file", "boot5x3.bmp", bootPicture(5, 3));
    write("picture_file", "boot4x2.bmp", bootPicture(4, 2));
    write("update_header", "boot5x3.bmp", bootPicture(5, 3));
    write("update_header", "header_only.bmp", bootPicture(2, 2).substr(0, 54));
}

// The mode byte of the spare-read target, then the raw page.
std::string pageSeed(bool fourBit, int pageInBlock, const hw::RawPage& raw) {
    std::string out(1, static_cast<char>((fourBit ? 1 : 0) | (pageInBlock << 1)));
    out.append(reinterpret_cast<const char*>(raw.data()), raw.size());
    return out;
}

void spareSeeds() {
    const platform::DebugCapture quiet;
    auto& board = hw::Board::instance();
    constexpr DWORD kBlock = 100;
    constexpr DWORD kSector = kBlock * kSectorsPerBlock;
    for (const bool fourBit : {false, true}) {
        const std::string mode = fourBit ? "bch" : "hamming";
        board.reset(fourBit ? hw::kChip2cAa90 : hw::kChipEcDa);
        FMD_Init(nullptr, nullptr, nullptr);

        std::vector<BYTE> data(kBytesPerSector);
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<BYTE>(i * 7 + 3);
        SectorInfo info{0x00001234, 0xFF, 0xFF, 0xFFF9};
        FMD_WriteSector(kSector, data.data(), &info, 1);
        write("spare_read", mode + "_live_sector", pageSeed(fourBit, 0, board.readPage(kSector)));

        FMD_EraseBlock(kBlock);
        FMD_SetBlockStatus(kBlock, BLOCK_STATUS_RESERVED);
        write("spare_read", mode + "_reserved_mark", pageSeed(fourBit, 0, board.readPage(kSector)));

        hw::RawPage bad = hw::erasedPage();
        bad[kBytesPerSector] = 0x00;
        write("spare_read", mode + "_factory_bad_page1", pageSeed(fourBit, 1, bad));
    }
    write("spare_read", "erased", pageSeed(false, 0, hw::erasedPage()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds SEEDS_FOLDER\n");
        return 2;
    }
    seeds = argv[1];
    pictureSeeds();
    spareSeeds();
    return 0;
}

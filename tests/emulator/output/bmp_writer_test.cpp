/*
 * Pins the 24-bit BMP layout with a 3 x 2 picture whose bytes were worked out by hand: first the
 * header fields, then the pixel rows. The file tests then compare what lands on disk with the
 * encoder's own result, so they depend on the first two tests for the layout itself. Each file
 * test works in a TemporaryFolder of its own.
 */
#include "output/bmp_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "emulator/temporary_folder.h"

namespace emulator {
namespace {

std::uint32_t le32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    // Bytes promote to signed int, so the top one is cast to unsigned first: 0x80 shifted by 24
    // would not fit an int. The caller keeps at + 3 inside the vector.
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

std::uint16_t le16(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

std::vector<std::uint8_t> readAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// 3 x 2: rows of 9 pixel bytes padded to 12, bottom row first.
RgbImage smallPicture() {
    RgbImage image(3, 2);
    // Column 1 stays unset in both rows; the expected pixels count on a new image being black
    // there.
    image.set(0, 0, {1, 2, 3});
    image.set(2, 0, {4, 5, 6});
    image.set(0, 1, {7, 8, 9});
    image.set(2, 1, {10, 11, 12});
    return image;
}

TEST(BmpWriterTest, HeadersDescribeABottomUp24BitPicture) {
    const std::vector<std::uint8_t> bytes = encodeBmp24(smallPicture());
    // An assertion that stops the test, because the fixed offsets below are read without a range
    // check.
    ASSERT_EQ(bytes.size(), 54u + 24u);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    EXPECT_EQ(le32(bytes, 2), bytes.size());
    EXPECT_EQ(le32(bytes, 10), 54u);  // pixel offset
    EXPECT_EQ(le32(bytes, 14), 40u);  // BITMAPINFOHEADER
    EXPECT_EQ(le32(bytes, 18), 3u);
    EXPECT_EQ(le32(bytes, 22), 2u);  // positive height: bottom-up
    EXPECT_EQ(le16(bytes, 26), 1u);
    EXPECT_EQ(le16(bytes, 28), 24u);
    EXPECT_EQ(le32(bytes, 30), 0u);  // uncompressed
    EXPECT_EQ(le32(bytes, 34), 24u);
}

TEST(BmpWriterTest, PixelsAreBlueGreenRedWithPaddedRows) {
    const std::vector<std::uint8_t> bytes = encodeBmp24(smallPicture());
    const std::vector<std::uint8_t> pixels(bytes.begin() + 54, bytes.end());
    const std::vector<std::uint8_t> expected{
        9, 8, 7, 0, 0, 0, 12, 11, 10, 0, 0, 0,  // bottom row (y = 1) and its padding
        3, 2, 1, 0, 0, 0, 6,  5,  4,  0, 0, 0,  // top row (y = 0)
    };
    EXPECT_EQ(pixels, expected);
}

TEST(BmpWriterTest, WritesANewFile) {
    TemporaryFolder folder;
    const auto file = folder.path() / "pic.bmp";
    writeNewBmp(file, smallPicture());
    EXPECT_EQ(readAll(file), encodeBmp24(smallPicture()));
}

TEST(BmpWriterTest, NeverReplacesAnExistingFile) {
    TemporaryFolder folder;
    const auto file = folder.path() / "pic.bmp";
    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // writer runs.
    std::ofstream(file) << "mine";
    EXPECT_THROW(writeNewBmp(file, smallPicture()), std::runtime_error);
    EXPECT_EQ(readAll(file), (std::vector<std::uint8_t>{'m', 'i', 'n', 'e'}));
}

TEST(BmpWriterTest, MissingFolderIsAnErrorNamingTheFile) {
    TemporaryFolder folder;
    const auto file = folder.path() / "absent" / "pic.bmp";
    try {
        writeNewBmp(file, smallPicture());
        FAIL() << "written";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find(file.string()), std::string::npos);
    }
}

}  // namespace
}  // namespace emulator

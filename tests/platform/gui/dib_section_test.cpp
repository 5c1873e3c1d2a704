// DIB sections of each depth and orientation: where the visible rows lie in the exposed bits,
// how pixels are packed, what GetObjectW reports, and which descriptions are refused.
#include <gtest/gtest.h>

#include "dib_test_support.h"
#include "support/same_bytes.h"

namespace {

using gui_test::createDib;
using gui_test::dcWith;
using gui_test::dibInfo;

// Each parameter row is a bitmap description that is handed to createDib and must then either work
// or be refused. For an accepted row, one pixel is set through a memory DC and looked up in the
// exposed memory, then another is written to that memory and read back through the DC, so both
// directions are checked. A refused row must yield neither a handle nor a bits pointer. The last
// test takes no parameters and follows one bitmap through selection into two DCs and deletion.
struct DepthCase {
    const char* name;
    WORD bits;
    DWORD compression;
    DWORD masks[3];
    LONG height;  // sign gives the orientation
    // Bytes of the pixel RGB(255, 0, 0) (pure red), as stored.
    std::vector<std::uint8_t> red;
};

// GoogleTest finds this overload by argument-dependent lookup, so a failing case is reported by
// name and not as a dump of the struct's bytes.
void PrintTo(const DepthCase& c, std::ostream* os) { *os << c.name; }

class DibSectionTest : public ::testing::TestWithParam<DepthCase> {};

TEST_P(DibSectionTest, VisibleRowsAndPixelPackingFollowTheDescription) {
    const DepthCase& c = GetParam();
    const auto info =
        dibInfo(3, c.height, c.bits, c.compression, c.masks[0], c.masks[1], c.masks[2]);
    void* bits = nullptr;
    HBITMAP dib = createDib(info, &bits);
    ASSERT_NE(dib, nullptr);
    ASSERT_NE(bits, nullptr);
    const int bytesPerPixel = c.bits / 8;
    // Rows are padded to a multiple of four bytes. Three pixels of 16 bits give (48 + 31) / 32 = 2
    // double words, so 8 bytes for 6 used; 24 bits give 12 bytes for 9 used.
    const int stride = ((3 * c.bits + 31) / 32) * 4;
    const int rows = c.height < 0 ? -c.height : c.height;

    BITMAP b;
    ASSERT_EQ(GetObjectW(reinterpret_cast<HGDIOBJ>(dib), sizeof b, &b), static_cast<int>(sizeof b));
    EXPECT_EQ(b.bmWidth, 3);
    // The height is reported as a positive row count, so a top-down bitmap described with -2
    // reports 2.
    EXPECT_EQ(b.bmHeight, rows);
    EXPECT_EQ(b.bmWidthBytes, stride);
    EXPECT_EQ(b.bmBitsPixel, c.bits);
    EXPECT_EQ(b.bmBits, bits);

    HDC dc = dcWith(dib);
    // The top visible row is the last row in memory for a bottom-up DIB.
    ASSERT_NE(SetPixel(dc, 1, 0, RGB(255, 0, 0)), CLR_INVALID);
    // For a height of 3 at 16 bits, the top row is memory row 2, so the pixel at x = 1 starts at
    // byte 2 * 8 + 2 = 18; for -3 it starts at byte 2.
    const int memoryRow = c.height > 0 ? rows - 1 : 0;
    const auto* at = static_cast<const std::uint8_t*>(bits) + memoryRow * stride + bytesPerPixel;
    EXPECT_EQ(std::vector<std::uint8_t>(at, at + bytesPerPixel), c.red);
    // The comparison covers the padding as well as the pixels, and it also requires that a new
    // section starts out all zero.
    std::vector<std::uint8_t> expected(rows * stride, 0);
    // The pixel's bytes are copied from the section itself because their values were already
    // checked against c.red; this comparison is only about the bytes around them.
    std::copy(at, at + bytesPerPixel, expected.begin() + memoryRow * stride + bytesPerPixel);
    ASSERT_TRUE(testsupport::sameBytes(
        expected, std::span(static_cast<const std::uint8_t*>(bits), expected.size())))
        << "only the pixel set is written";
    // Writing the bits directly shows through GetPixel.
    std::memcpy(static_cast<std::uint8_t*>(bits) + (c.height > 0 ? 0 : (rows - 1) * stride),
                c.red.data(), c.red.size());
    EXPECT_EQ(GetPixel(dc, 0, rows - 1), RGB(255, 0, 0));
    // Two pixels further along the same row nothing was written, so it must still read as black.
    EXPECT_EQ(GetPixel(dc, 2, rows - 1), RGB(0, 0, 0));
    // The DC goes first, because a bitmap that is still selected into a DC cannot be deleted.
    DeleteDC(dc);
    EXPECT_TRUE(DeleteObject(reinterpret_cast<HGDIOBJ>(dib)));
}

// The expected bytes are little-endian: red in 5-5-5 is 0x7C00, stored as 00 7C, and in 5-6-5 it
// is 0xF800, stored as 00 F8. The last row puts the red mask in the lowest byte, so FF comes
// first, where the plain 32-bit layout has it third.
INSTANTIATE_TEST_SUITE_P(
    Depths, DibSectionTest,
    ::testing::Values(
        DepthCase{"Rgb555BottomUp", 16, BI_RGB, {0, 0, 0}, 2, {0x00, 0x7C}},
        DepthCase{"Rgb555TopDown", 16, BI_RGB, {0, 0, 0}, -2, {0x00, 0x7C}},
        DepthCase{"Fields565BottomUp", 16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, 3, {0x00, 0xF8}},
        DepthCase{"Fields565TopDown", 16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, -3, {0x00, 0xF8}},
        DepthCase{"Bgr24BottomUp", 24, BI_RGB, {0, 0, 0}, 2, {0x00, 0x00, 0xFF}},
        DepthCase{"Bgr24TopDown", 24, BI_RGB, {0, 0, 0}, -2, {0x00, 0x00, 0xFF}},
        DepthCase{"Xrgb32BottomUp", 32, BI_RGB, {0, 0, 0}, 2, {0x00, 0x00, 0xFF, 0x00}},
        DepthCase{"Fields32TopDown",
                  32,
                  BI_BITFIELDS,
                  {0x000000FF, 0x0000FF00, 0x00FF0000},
                  -2,
                  {0xFF, 0x00, 0x00, 0x00}}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadCase {
    const char* name;
    gui_test::DibInfo info;
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class DibSectionRefusalTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(DibSectionRefusalTest, RefusesTheDescription) {
    // The pointer starts out non-null so that the check below proves the refused call cleared it,
    // and did not merely leave it untouched.
    void* bits = reinterpret_cast<void*>(1);
    EXPECT_EQ(createDib(GetParam().info, &bits), nullptr);
    EXPECT_EQ(bits, nullptr);
}

// Works on its own copy of the description; it is needed because dibInfo always sets one plane.
gui_test::DibInfo withPlanes(gui_test::DibInfo info, WORD planes) {
    info.header.biPlanes = planes;
    return info;
}

// Each row breaks one rule. 0xF800 and 0x0FE0 share bit 11, 0x0015 is binary 10101 and so not
// contiguous, and 0x1F0000 lies above a 16-bit pixel. TooLarge would need 20000 * 20000 * 4 =
// 1,600,000,000 bytes.
INSTANTIATE_TEST_SUITE_P(
    Descriptions, DibSectionRefusalTest,
    ::testing::Values(
        BadCase{"EightBits", dibInfo(4, 4, 8)},
        BadCase{"FieldsOn24Bits", dibInfo(4, 4, 24, BI_BITFIELDS, 0xFF, 0xFF00, 0xFF0000)},
        BadCase{"OverlappingMasks", dibInfo(4, 4, 16, BI_BITFIELDS, 0xF800, 0x0FE0, 0x1F)},
        BadCase{"MaskWithGap", dibInfo(4, 4, 16, BI_BITFIELDS, 0xF000, 0x07E0, 0x0015)},
        BadCase{"MaskBeyondPixel", dibInfo(4, 4, 16, BI_BITFIELDS, 0x1F0000, 0x07E0, 0x1F)},
        BadCase{"ZeroWidth", dibInfo(0, 4, 16)}, BadCase{"ZeroHeight", dibInfo(4, 0, 16)},
        BadCase{"TooLarge", dibInfo(20000, 20000, 32)}, BadCase{"RunLength", dibInfo(4, 4, 24, 1)},
        BadCase{"TwoPlanes", withPlanes(dibInfo(4, 4, 24), 2)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DibSectionTest, SelectedBitmapCannotBeDeletedOrSelectedTwice) {
    const auto info = dibInfo(2, 2, 24);
    void* bits = nullptr;
    HBITMAP dib = createDib(info, &bits);
    HDC first = dcWith(dib);
    HDC second = CreateCompatibleDC(nullptr);
    // A bitmap can be held by one memory DC at a time, so selecting it into the second returns
    // null while the first still has it.
    EXPECT_EQ(SelectObject(second, reinterpret_cast<HGDIOBJ>(dib)), nullptr);
    EXPECT_FALSE(DeleteObject(reinterpret_cast<HGDIOBJ>(dib)));
    // Deleting the DC releases the bitmap without destroying it, which is why the same selection
    // succeeds next.
    DeleteDC(first);
    EXPECT_NE(SelectObject(second, reinterpret_cast<HGDIOBJ>(dib)), nullptr);
    DeleteDC(second);
    EXPECT_TRUE(DeleteObject(reinterpret_cast<HGDIOBJ>(dib)));
    // The handle is no longer valid after the first successful deletion, so a repeat must report
    // failure.
    EXPECT_FALSE(DeleteObject(reinterpret_cast<HGDIOBJ>(dib)));
}

}  // namespace

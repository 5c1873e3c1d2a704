// BitBlt and StretchBlt: pixel format conversion on the way, nearest-pixel scaling, clipping
// to both surfaces, overlapping copies within one bitmap, and refused operations.
#include <gtest/gtest.h>

#include "dib_test_support.h"

namespace {

using gui_test::createDib;
using gui_test::dcWith;
using gui_test::dibInfo;

// Channel value of an n-bit field widened to 8 bits by rounding.
int widen(int value, int max) { return (value * 255 + max / 2) / max; }

// Owns a bitmap and a device context made for it, and frees both. Copying is ruled out because two
// owners would delete the same handles twice.
struct Bitmap {
    explicit Bitmap(HBITMAP b) : bitmap(b), dc(dcWith(b)) {}
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;
    HBITMAP bitmap;
    HDC dc;
    ~Bitmap() {
        // The context goes first, since GDI does not allow a bitmap to be deleted while it is
        // selected into one.
        DeleteDC(dc);
        DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap));
    }
};

// Returned by pointer because Bitmap can be neither copied nor moved.
std::unique_ptr<Bitmap> compatible(int width, int height) {
    HBITMAP b = CreateCompatibleBitmap(nullptr, width, height);
    return std::make_unique<Bitmap>(b);
}

// The three masks matter only with BI_BITFIELDS; other callers leave them 0. The pixel memory's
// address is dropped, since the tests reach the pixels through the context.
std::unique_ptr<Bitmap> dib(int width, int height, WORD bits, DWORD compression = BI_RGB,
                            DWORD r = 0, DWORD g = 0, DWORD b = 0) {
    void* memory = nullptr;
    HBITMAP h = createDib(dibInfo(width, height, bits, compression, r, g, b), &memory);
    return std::make_unique<Bitmap>(h);
}

void fill(HDC dc, int width, int height, COLORREF color) {
    // Right and bottom are exclusive, so this covers x 0 to width - 1 and y 0 to height - 1.
    RECT r{0, 0, width, height};
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc, &r, brush);
    DeleteObject(reinterpret_cast<HGDIOBJ>(brush));
}

struct ConversionCase {
    const char* name;
    WORD sourceBits;
    DWORD compression;
    DWORD masks[3];
    COLORREF written;   // drawn into the source
    // Mixed555 loses precision twice. Green 132 becomes 16 of 31 in the source, which widens to
    // 132 again; that rounds to 33 of 63 in the target, which reads back as 134. Red 8 becomes 1
    // of 31 and widens back to 8.
    COLORREF expected;  // read back from a 5-6-5 compatible bitmap
};

// GoogleTest finds this by its name and argument type and prints the case name instead of the
// struct's raw bytes.
void PrintTo(const ConversionCase& c, std::ostream* os) { *os << c.name; }

class ConversionTest : public ::testing::TestWithParam<ConversionCase> {};

// The grey cases sit on either side of the middle: 0x80 comes back as (132, 130, 132), because
// green has six bits and the others five.
TEST_P(ConversionTest, CopyToTheScreenFormatRoundsEachChannel) {
    const ConversionCase& c = GetParam();
    auto source = dib(4, 4, c.sourceBits, c.compression, c.masks[0], c.masks[1], c.masks[2]);
    fill(source->dc, 4, 4, c.written);
    auto target = compatible(4, 4);
    ASSERT_TRUE(BitBlt(target->dc, 0, 0, 4, 4, source->dc, 0, 0, SRCCOPY));
    // Looks at the last pixel, so the copy has to reach the far corner.
    EXPECT_EQ(GetPixel(target->dc, 3, 3), c.expected);
    // And back into a 24-bit DIB: a 5-6-5 value survives the round trip.
    auto back = dib(4, 4, 24);
    ASSERT_TRUE(BitBlt(back->dc, 0, 0, 4, 4, target->dc, 0, 0, SRCCOPY));
    EXPECT_EQ(GetPixel(back->dc, 0, 0), c.expected);
}

// 0x80 is 16 in 5 bits and 32 in 6 bits; 0x7F is 15 in 5 bits and 31 in 6 bits.
INSTANTIATE_TEST_SUITE_P(
    Formats, ConversionTest,
    ::testing::Values(
        ConversionCase{"Red24", 24, BI_RGB, {0, 0, 0}, RGB(255, 0, 0), RGB(255, 0, 0)},
        ConversionCase{"Grey24",
                       24,
                       BI_RGB,
                       {0, 0, 0},
                       RGB(0x80, 0x80, 0x80),
                       RGB(widen(16, 31), widen(32, 63), widen(16, 31))},
        ConversionCase{"Grey32",
                       32,
                       BI_RGB,
                       {0, 0, 0},
                       RGB(0x7F, 0x7F, 0x7F),
                       RGB(widen(15, 31), widen(31, 63), widen(15, 31))},
        ConversionCase{"Green555", 16, BI_RGB, {0, 0, 0}, RGB(0, 255, 0), RGB(0, 255, 0)},
        ConversionCase{"Mixed555",
                       16,
                       BI_RGB,
                       {0, 0, 0},
                       RGB(8, 132, 255),
                       RGB(widen(1, 31), widen(33, 63), 255)},
        ConversionCase{
            "Blue565", 16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, RGB(0, 0, 255), RGB(0, 0, 255)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BlitTest, ClipsToBothSurfacesAndLeavesTheRestAlone) {
    auto source = compatible(4, 4);
    fill(source->dc, 4, 4, RGB(255, 0, 0));
    auto target = compatible(6, 6);
    fill(target->dc, 6, 6, RGB(0, 0, 255));
    // Destination from (-1, 3) and source from (2, 2): only source pixels 3 and 2..3 exist, the
    // destination keeps x 0..1 and y 3..4 of them.
    ASSERT_TRUE(BitBlt(target->dc, -1, 3, 5, 5, source->dc, 2, 2, SRCCOPY));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            // Step i copies source x 2 + i to target x i - 1. The source has only i = 0 and 1, and
            // i = 0 falls left of the target, so one column is left at x 0. Downwards, source rows
            // 2 and 3 land on 3 and 4.
            const bool copied = x == 0 && (y == 3 || y == 4);
            EXPECT_EQ(GetPixel(target->dc, x, y), copied ? RGB(255, 0, 0) : RGB(0, 0, 255))
                << "at " << x << ", " << y;
        }
}

TEST(BlitTest, StretchScalesByTheNearestPixel) {
    // The negative height makes a top-down DIB; coordinates used through the context still count
    // from the top.
    auto source = dib(2, -2, 32);
    const COLORREF colors[4] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 255)};
    for (int i = 0; i < 4; ++i) SetPixel(source->dc, i % 2, i / 2, colors[i]);
    auto up = compatible(4, 4);
    ASSERT_TRUE(StretchBlt(up->dc, 0, 0, 4, 4, source->dc, 0, 0, 2, 2, SRCCOPY));
    // Each source pixel becomes a 2 by 2 block: target (3, 1) gives index 0 * 2 + 1 = 1, the green
    // one.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(GetPixel(up->dc, x, y), colors[(y / 2) * 2 + x / 2]);
    // Shrinking 4 to 2 takes the pixels under the destination's centres: 1 and 3.
    auto big = compatible(4, 1);
    for (int x = 0; x < 4; ++x) SetPixel(big->dc, x, 0, colors[x]);
    auto down = compatible(2, 1);
    // Each target pixel spans two source pixels, so the centres 0.5 and 1.5 fall at 1.0 and 3.0 in
    // the source.
    ASSERT_TRUE(StretchBlt(down->dc, 0, 0, 2, 1, big->dc, 0, 0, 4, 1, SRCCOPY));
    EXPECT_EQ(GetPixel(down->dc, 0, 0), colors[1]);
    EXPECT_EQ(GetPixel(down->dc, 1, 0), colors[3]);
}

TEST(BlitTest, OverlappingCopyWithinOneBitmapReadsTheOriginal) {
    auto b = compatible(4, 1);
    const COLORREF colors[4] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 255)};
    for (int x = 0; x < 4; ++x) SetPixel(b->dc, x, 0, colors[x]);
    // Moves pixels 0 to 2 one place right within the same row. Copying in place from left to right
    // would overwrite pixel 1 before it was read and spread red over the whole row.
    ASSERT_TRUE(BitBlt(b->dc, 1, 0, 3, 1, b->dc, 0, 0, SRCCOPY));
    EXPECT_EQ(GetPixel(b->dc, 0, 0), colors[0]);
    EXPECT_EQ(GetPixel(b->dc, 1, 0), colors[0]);
    EXPECT_EQ(GetPixel(b->dc, 2, 0), colors[1]);
    EXPECT_EQ(GetPixel(b->dc, 3, 0), colors[2]);
}

TEST(BlitTest, RefusesOtherOperationsMirroringAndStaleHandles) {
    auto a = compatible(2, 2);
    auto b = compatible(2, 2);
    EXPECT_FALSE(BitBlt(a->dc, 0, 0, 2, 2, b->dc, 0, 0, 0x00EE0086 /* SRCPAINT */));
    // A negative width asks for a mirrored copy, which is refused.
    EXPECT_FALSE(StretchBlt(a->dc, 0, 0, -2, 2, b->dc, 0, 0, 2, 2, SRCCOPY));
    EXPECT_FALSE(BitBlt(a->dc, 0, 0, 2, 2, reinterpret_cast<HDC>(0x99990), 0, 0, SRCCOPY));
    // An empty area is a success with nothing to copy, unlike the refusals above.
    EXPECT_TRUE(BitBlt(a->dc, 0, 0, 0, 0, b->dc, 0, 0, SRCCOPY));
}

}  // namespace

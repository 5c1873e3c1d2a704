// SHLoadDIBitmap on files in the device folder: every supported depth and orientation gives the
// right pixels, and so does run-length encoded data (RLE8, RLE4); malformed headers and
// truncated files give NULL.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "dib_test_support.h"
#include "platform/device_folder.h"
#include "support/temporary_folder.h"

namespace {

// The test picture: 3 x 2 pixels, top row first.
const COLORREF kPixels[2][3] = {{RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)},
                                {RGB(255, 255, 255), RGB(0, 0, 0), RGB(255, 0, 255)}};

// Stores the low 16 bits of v, low byte first, as BMP headers need whatever the host's byte order.
// Neither helper checks bounds, so the vector must already reach past the last byte written.
void put16(std::vector<std::uint8_t>& b, std::size_t at, unsigned v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
// Writes the lowest byte first. A negative number cast to unsigned keeps its two's complement
// form: a height of -2 arrives as 0xFFFFFFFE and is stored as FE FF FF FF.
void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The tests fill this by position, so the field order matters. The core header is meant for
// bottom-up files without masks: bmpFile writes its height as a plain positive number and puts
// masks where the 40-byte header ends.
struct Layout {
    int bits;
    bool topDown;
    bool fields565;  // 16 bits with BI_BITFIELDS masks
    bool core;       // 12-byte header (24 bits only)
};

// Writes the test picture as a BMP file in memory.
std::vector<std::uint8_t> bmpFile(const Layout& l) {
    const int width = 3, height = 2;
    const std::size_t infoSize = l.core ? 12 : 40;
    const std::size_t masks = l.fields565 ? 12 : 0;
    const bool paletted = l.bits <= 8;
    // The palette is written at full size for the depth, 4 bytes an entry: 64 bytes for 4 bits,
    // 1024 for 8. The colours-used field stays 0, which in this format means a full palette.
    const std::size_t paletteSize = paletted ? (std::size_t{1} << l.bits) * 4 : 0;
    // Rows are padded to whole 32-bit units. Three pixels of 24 bits are 72 bits; (72 + 31) / 32 =
    // 3 units, so a stride of 12 bytes holds 9 of pixels and 3 of padding.
    const std::size_t stride = ((width * l.bits + 31) / 32) * 4;
    // Pixels follow the file header, info header, masks and palette without a gap. The plain
    // 24-bit file has its pixels at 14 + 40 = 54 and is 54 + 2 * 12 = 78 bytes long.
    const std::size_t offset = 14 + infoSize + masks + paletteSize;
    // The zero fill supplies the header fields not set below, the row padding and the fourth byte
    // of palette entries. The 1-bit and 4-bit cases also depend on it, as they OR pixels into
    // their bytes.
    std::vector<std::uint8_t> b(offset + stride * height, 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, static_cast<std::uint32_t>(b.size()));
    put32(b, 10, static_cast<std::uint32_t>(offset));
    put32(b, 14, static_cast<std::uint32_t>(infoSize));
    // The 12-byte header has 16-bit width and height, which moves planes and bit count to 22 and
    // 24, and it has no compression field.
    if (l.core) {
        put16(b, 18, width);
        put16(b, 20, height);
        put16(b, 22, 1);
        put16(b, 24, static_cast<unsigned>(l.bits));
    } else {
        put32(b, 18, width);
        // A negative height is how the format marks rows stored top first; the row positions below
        // must follow the same flag.
        put32(b, 22, static_cast<std::uint32_t>(l.topDown ? -height : height));
        put16(b, 26, 1);
        put16(b, 28, static_cast<unsigned>(l.bits));
        put32(b, 30, l.fields565 ? BI_BITFIELDS : BI_RGB);
    }
    if (l.fields565) {
        // The masks for red, green and blue come straight after the 40-byte header, at 14 + 40 =
        // 54, and push the pixels back by 12 bytes.
        put32(b, 54, 0xF800);
        put32(b, 58, 0x07E0);
        put32(b, 62, 0x001F);
    }
    // Palette: entry i is the picture's pixel i (row-major); the rest stay black.
    for (int i = 0; paletted && i < 6 && i < (1 << l.bits); ++i) {
        const COLORREF c = kPixels[i / 3][i % 3];
        const std::size_t at = 14 + infoSize + 4 * static_cast<std::size_t>(i);
        // Palette entries hold blue, green, red and a zero byte, the reverse of the order in which
        // RGB() takes its arguments.
        b[at] = GetBValue(c);
        b[at + 1] = GetGValue(c);
        b[at + 2] = GetRValue(c);
    }
    for (int y = 0; y < height; ++y) {
        // In a bottom-up file the top picture row comes last: with a height of 2, y = 0 lands one
        // stride after the data offset and y = 1 directly on it.
        const std::size_t row = offset + stride * (l.topDown ? y : height - 1 - y);
        for (int x = 0; x < width; ++x) {
            const COLORREF c = kPixels[y][x];
            const int r = GetRValue(c), g = GetGValue(c), bl = GetBValue(c);
            switch (l.bits) {
                case 1: {
                    // Two colours only: white and black pixels of row 1 use entries 0 and 1 of a
                    // palette that is rewritten below.
                    const int index = (c == RGB(0, 0, 0)) ? 1 : 0;
                    // The leftmost pixel is the highest bit. The black pixel at x = 1 in the lower
                    // row gives 1 << 6, so that row's byte is 0x40.
                    b[row] |= static_cast<std::uint8_t>(index << (7 - x));
                    break;
                }
                case 4:
                    // Two pixels share a byte, the left one in the high nibble. The lower row has
                    // indices 3, 4 and 5 and becomes 0x34 0x50.
                    b[row + x / 2] |= static_cast<std::uint8_t>((y * 3 + x) << (x % 2 ? 0 : 4));
                    break;
                case 8:
                    b[row + x] = static_cast<std::uint8_t>(y * 3 + x);
                    break;
                case 16:
                    // Each channel loses its low bits to fit. Magenta (255, 0, 255) becomes 0xF81F
                    // with the 565 masks and 0x7C1F in the default 555 layout, where green has 5
                    // bits and red starts at bit 10.
                    put16(b, row + 2 * x,
                          l.fields565 ? ((r >> 3) << 11) | ((g >> 2) << 5) | (bl >> 3)
                                      : ((r >> 3) << 10) | ((g >> 3) << 5) | (bl >> 3));
                    break;
                case 24:
                    b[row + 3 * x] = static_cast<std::uint8_t>(bl);
                    b[row + 3 * x + 1] = static_cast<std::uint8_t>(g);
                    b[row + 3 * x + 2] = static_cast<std::uint8_t>(r);
                    break;
                case 32:
                    // Written low byte first, the value lies in the file as blue, green, red and
                    // an unused zero byte.
                    put32(b, row + 4 * x, static_cast<std::uint32_t>((r << 16) | (g << 8) | bl));
                    break;
            }
        }
    }
    // The general palette loop has put the picture's first two colours, red and green, in these
    // entries. They are replaced here to match the indices chosen for 1-bit pixels.
    if (l.bits == 1) {
        // Entry 0 white, entry 1 black.
        const std::size_t at = 14 + infoSize;
        for (int i = 0; i < 3; ++i) b[at + i] = 0xFF;
        for (int i = 0; i < 3; ++i) b[at + 4 + i] = 0;
    }
    return b;
}

// Each test gets its own temporary directory as the device folder, so a device path such as
// \pic.bmp leads to a file the test has just written.
class BmpLoaderTest : public ::testing::Test {
  protected:
    void SetUp() override { platform::DeviceFolder::setRoot(root.path()); }
    void TearDown() override { platform::DeviceFolder::setRoot({}); }
    // Writes the bytes to one fixed file name and loads it. The stream is a temporary, so it is
    // flushed and closed at the end of its statement, before the loader opens the file. Opening it
    // also empties the file, so a shorter image leaves no tail of an earlier one.
    HBITMAP load(const std::vector<std::uint8_t>& bytes) {
        std::ofstream(root.path() / "pic.bmp", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return SHLoadDIBitmap(u"\\pic.bmp");
    }
    testsupport::TemporaryFolder root;
};

struct ValidCase {
    const char* name;
    Layout layout;
};

// GoogleTest finds this overload by argument type and prints the case's name instead of its raw
// bytes.
void PrintTo(const ValidCase& c, std::ostream* os) { *os << c.name; }

class BmpValidTest : public BmpLoaderTest, public ::testing::WithParamInterface<ValidCase> {};

TEST_P(BmpValidTest, LoadsEveryPixel) {
    const Layout& l = GetParam().layout;
    HBITMAP bitmap = load(bmpFile(l));
    ASSERT_NE(bitmap, nullptr);
    BITMAP info;
    ASSERT_TRUE(GetObjectW(reinterpret_cast<HGDIOBJ>(bitmap), sizeof info, &info));
    EXPECT_EQ(info.bmWidth, 3);
    EXPECT_EQ(info.bmHeight, 2);
    HDC dc = gui_test::dcWith(bitmap);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            COLORREF expected = kPixels[y][x];
            // A 1-bit file keeps just black and white. bmpFile stores each colour other than black
            // as index 0, so white is expected for all of those.
            if (l.bits == 1)
                expected = (expected == RGB(0, 0, 0)) ? RGB(0, 0, 0) : RGB(255, 255, 255);
            EXPECT_EQ(GetPixel(dc, x, y), expected) << "at " << x << ", " << y;
        }
    // The DC goes first, because GDI does not delete a bitmap that is still selected into one.
    DeleteDC(dc);
    DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap));
}

INSTANTIATE_TEST_SUITE_P(Files, BmpValidTest,
                         ::testing::Values(ValidCase{"Mono", {1, false, false, false}},
                                           ValidCase{"Palette4", {4, false, false, false}},
                                           ValidCase{"Palette8", {8, false, false, false}},
                                           ValidCase{"Palette8TopDown", {8, true, false, false}},
                                           ValidCase{"Rgb555", {16, false, false, false}},
                                           ValidCase{"Fields565TopDown", {16, true, true, false}},
                                           ValidCase{"Bgr24", {24, false, false, false}},
                                           ValidCase{"Bgr24TopDown", {24, true, false, false}},
                                           ValidCase{"Bgr24CoreHeader", {24, false, false, true}},
                                           ValidCase{"Xrgb32", {32, false, false, false}}),
                         [](const auto& info) { return std::string(info.param.name); });

struct BadCase {
    const char* name;
    // Counted from the start of the file, so header fields lie 14 bytes further on than in the
    // info header alone.
    std::size_t offset;  // byte to change in a 24-bit file
    std::uint32_t value;
    int width;  // 1, 2 or 4 bytes
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class BmpMalformedTest : public BmpLoaderTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BmpMalformedTest, RefusesTheHeader) {
    // The starting point is a valid file, so the one changed field is the reason for a refusal.
    std::vector<std::uint8_t> bytes = bmpFile({24, false, false, false});
    const BadCase& c = GetParam();
    if (c.width == 4)
        put32(bytes, c.offset, c.value);
    else if (c.width == 2)
        put16(bytes, c.offset, c.value);
    else
        bytes[c.offset] = static_cast<std::uint8_t>(c.value);
    EXPECT_EQ(load(bytes), nullptr);
}

// Offset 1 is the M of the signature, 10 the data offset, 14 the header size, 18 and 22 width and
// height, 26 planes, 28 bit count and 30 compression. Data offset 20 points into the 54 bytes of
// headers; 60 leaves 18 bytes where 24 are needed. Compression 1 is RLE8, which does not fit 24
// bits.
INSTANTIATE_TEST_SUITE_P(
    Headers, BmpMalformedTest,
    ::testing::Values(BadCase{"Signature", 1, 'X', 1}, BadCase{"DataOffsetInsideHeader", 10, 20, 4},
                      BadCase{"DataOffsetPastEnd", 10, 60, 4}, BadCase{"InfoSize", 14, 30, 4},
                      BadCase{"ZeroWidth", 18, 0, 4}, BadCase{"NegativeWidth", 18, 0xFFFFFFFFu, 4},
                      BadCase{"ZeroHeight", 22, 0, 4}, BadCase{"HugeHeight", 22, 0x7FFFFFFF, 4},
                      BadCase{"Planes", 26, 2, 2}, BadCase{"BitCount", 28, 7, 2},
                      BadCase{"RunLength", 30, 1, 4},
                      BadCase{"FieldsOn24Bits", 30, BI_BITFIELDS, 4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BmpLoaderTest, EveryTruncationIsRefused) {
    // The three layouts differ in what a cut can hit: a palette, colour masks after the header,
    // and the short core header.
    for (const Layout& l : {Layout{8, false, false, false}, Layout{16, true, true, false},
                            Layout{24, false, false, true}}) {
        const std::vector<std::uint8_t> whole = bmpFile(l);
        // Tries every length from empty to one byte short, so each header, table and pixel row
        // gets cut at every position.
        for (std::size_t size = 0; size < whole.size(); ++size)
            EXPECT_EQ(load(std::vector<std::uint8_t>(whole.begin(), whole.begin() + size)), nullptr)
                << l.bits << " bits cut to " << size << " bytes";
        // The uncut file must load, or the refusals above would prove nothing about truncation.
        EXPECT_NE(load(whole), nullptr);
    }
}

TEST_F(BmpLoaderTest, PaletteLargerThanTheDepthAllowsIsRefused) {
    std::vector<std::uint8_t> bytes = bmpFile({4, false, false, false});
    // Offset 46 is the number of palette colours used. Four bits can address 16, so 17 is the
    // smallest count that is too large.
    put32(bytes, 46, 17);
    EXPECT_EQ(load(bytes), nullptr);
}

TEST_F(BmpLoaderTest, OverlappingMasksAreRefused) {
    std::vector<std::uint8_t> bytes = bmpFile({16, false, true, false});
    // Offset 58 is the green mask. 0x0FE0 adds bit 11 to it, which the red mask 0xF800 already
    // holds.
    put32(bytes, 58, 0x0FE0);
    EXPECT_EQ(load(bytes), nullptr);
}

// A 4 x 2 run-length encoded BMP (bitCount 8: RLE8, 4: RLE4) with a palette of red, green,
// blue and white, and the given data.
std::vector<std::uint8_t> rleFile(int bits, const std::vector<std::uint8_t>& data, LONG height = 2,
                                  DWORD compression = 0) {
    const std::size_t offset = 14 + 40 + 4 * 4;
    std::vector<std::uint8_t> b(offset, 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, static_cast<std::uint32_t>(offset + data.size()));
    put32(b, 10, static_cast<std::uint32_t>(offset));
    put32(b, 14, 40);
    put32(b, 18, 4);
    put32(b, 22, static_cast<std::uint32_t>(height));
    put16(b, 26, 1);
    put16(b, 28, static_cast<unsigned>(bits));
    // Zero picks the encoding that fits the depth, 1 for RLE8 and 2 for RLE4. Passing a value lets
    // a test pair an encoding with the wrong depth.
    put32(b, 30, compression != 0 ? compression : (bits == 8 ? 1 : 2));
    put32(b, 34, static_cast<std::uint32_t>(data.size()));
    // Four colours are declared used, so the palette takes 16 bytes and the data starts at 54 + 16
    // = 70 at both depths.
    put32(b, 46, 4);
    const COLORREF palette[4] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255),
                                 RGB(255, 255, 255)};
    for (std::size_t i = 0; i < 4; ++i) {
        b[54 + 4 * i] = GetBValue(palette[i]);
        b[54 + 4 * i + 1] = GetGValue(palette[i]);
        b[54 + 4 * i + 2] = GetRValue(palette[i]);
    }
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

constexpr COLORREF R = RGB(255, 0, 0), G = RGB(0, 255, 0), B = RGB(0, 0, 255),
                   W = RGB(255, 255, 255), K = RGB(0, 0, 0);

TEST_F(BmpLoaderTest, RunLengthEncodedPixels) {
    // Data runs bottom row first: (count, index) pairs, 0 0 ends a line, 0 1 the bitmap, 0 2 dx dy
    // moves, 0 n is n pixels as they are (padded to 16 bits); RLE4 indices are nibbles.
    struct Row {
        const char* name;
        int bits;
        std::vector<std::uint8_t> data;
        COLORREF top[4], bottom[4];
    };
    // The first row's data gives one white pixel, then three literal indices 0, 1, 2 and a padding
    // byte, then a line of four blues. In the delta case the red pixel leaves the position at x =
    // 1 of the bottom row; moving by 2 and 1 reaches x = 3 of the top row, where green goes.
    // Pixels that are skipped or not covered are expected to be black.
    const Row rows[] = {
        {"rle8 runs and an odd absolute block",
         8,
         {1, 3, 0, 3, 0, 1, 2, 0, 0, 0, 4, 2, 0, 1},
         {B, B, B, B},
         {W, R, G, B}},
        {"rle4 alternating run and absolute nibbles",
         4,
         {4, 0x01, 0, 0, 0, 3, 0x32, 0x10, 0, 1},
         {W, B, G, K},
         {R, G, R, G}},
        {"rle8 delta leaves black", 8, {1, 0, 0, 2, 2, 1, 1, 1, 0, 1}, {K, K, K, G}, {R, K, K, K}},
        {"rle8 run past the right edge is cut",
         8,
         {6, 1, 0, 0, 1, 2, 0, 1},
         {B, K, K, K},
         {G, G, G, G}},
        {"rle8 without end of bitmap after the last row",
         8,
         {4, 0, 0, 0, 4, 3, 0, 0},
         {W, W, W, W},
         {R, R, R, R}},
        {"rle8 index past the palette is black", 8, {2, 9, 2, 0, 0, 1}, {K, K, K, K}, {K, K, R, R}},
    };
    for (const Row& row : rows) {
        HBITMAP bitmap = load(rleFile(row.bits, row.data));
        ASSERT_NE(bitmap, nullptr) << row.name;
        HDC dc = gui_test::dcWith(bitmap);
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(GetPixel(dc, x, 0), row.top[x]) << row.name << ", top row at " << x;
            EXPECT_EQ(GetPixel(dc, x, 1), row.bottom[x]) << row.name << ", bottom row at " << x;
        }
        DeleteDC(dc);
        DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap));
    }
}

TEST_F(BmpLoaderTest, DamagedRunLengthsAreRefused) {
    struct Row {
        const char* name;
        std::vector<std::uint8_t> file;
    };
    // The first entry holds one complete line of two, unlike the accepted data above that lacks
    // just the end marker. The literal block promises 5 bytes and has 2; the delta has one of its
    // two operands. The last three have sound data but a height of -2 or an encoding that does not
    // match the depth.
    const Row rows[] = {
        {"data ends before the last row", rleFile(8, {4, 0, 0, 0})},
        {"data ends inside a pair", rleFile(8, {4, 0, 0})},
        {"absolute block past the end", rleFile(8, {0, 5, 1, 2})},
        {"delta past the end", rleFile(8, {0, 2, 1})},
        {"no data at all", rleFile(8, {})},
        {"top row first", rleFile(8, {4, 0, 0, 0, 4, 3, 0, 1}, -2)},
        {"rle8 on 4 bits", rleFile(4, {4, 0, 0, 0, 4, 3, 0, 1}, 2, 1)},
        {"rle4 on 8 bits", rleFile(8, {4, 0, 0, 0, 4, 3, 0, 1}, 2, 2)},
    };
    for (const Row& row : rows) EXPECT_EQ(load(row.file), nullptr) << row.name;
}

TEST_F(BmpLoaderTest, MissingFileGivesNull) {
    EXPECT_EQ(SHLoadDIBitmap(u"\\none.bmp"), nullptr);
    // Besides returning NULL, a failed open must leave an error code for the caller to read.
    EXPECT_NE(GetLastError(), 0u);
    EXPECT_EQ(SHLoadDIBitmap(nullptr), nullptr);
}

// A named pipe left in the device folder by the host is no file: refused, without waiting for a
// writer that never comes.
TEST_F(BmpLoaderTest, NamedPipeGivesNullWithoutBlocking) {
    // Opening a pipe for reading normally waits for a writer, so a loader that did this would hang
    // the test instead of failing an expectation.
    ASSERT_EQ(::mkfifo((root.path() / "pipe.bmp").c_str(), 0644), 0);
    EXPECT_EQ(SHLoadDIBitmap(u"\\pipe.bmp"), nullptr);
}

}  // namespace

// Pictures for the imaging tests, made in the test: an RGBA image and its encodings as JPEG
// (libjpeg), PNG (libpng), GIF (giflib; pixels with alpha 0 become the transparent index, the
// others index a table of the image's colours) and BMP (24-bit, bottom row first), plus the
// variants cameras and editors write: subsampled, progressive, grey and CMYK JPEG; palette,
// grey, interlaced and 16-bit PNG; interlaced GIF; RLE-compressed BMP.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace imagingtest {

struct Rgba {
    std::uint8_t r, g, b, a;
};

struct TestImage {
    int width;
    int height;
    std::vector<Rgba> pixels;  // rows top first

    TestImage(int w, int h, Rgba fill) : width(w), height(h), pixels(std::size_t(w) * h, fill) {}
    Rgba& at(int x, int y) { return pixels[std::size_t(y) * width + x]; }
    const Rgba& at(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
};

inline constexpr Rgba kRed{255, 0, 0, 255};
inline constexpr Rgba kGreen{0, 255, 0, 255};
inline constexpr Rgba kBlue{0, 0, 255, 255};
inline constexpr Rgba kWhite{255, 255, 255, 255};
inline constexpr Rgba kBlack{0, 0, 0, 255};
inline constexpr Rgba kClear{0, 0, 0, 0};

// Four quadrants: red top left, green top right, blue bottom left, white bottom right.
TestImage quadrants(int width, int height);

std::string encodeJpeg(const TestImage& image);
std::string encodePng(const TestImage& image);
std::string encodeGif(const TestImage& image);  // at most 255 colours
std::string encodeBmp(const TestImage& image);
// A bottom-up bit-field BMP with a 108-byte header: 32 bits (8-8-8 colour) or 16 bits (4-4-4
// colour), with `alphaMask` in the header's alpha mask and each pixel's alpha in those bits (0: no
// alpha mask, as writers of opaque pictures leave it).
std::string encodeBmpWithAlpha(const TestImage& image, int bitCount, std::uint32_t alphaMask);

// A GIF of a width x height screen with one frame per entry, each filled with colour `index`
// of `colours` (the global table).
struct GifFrame {
    int left, top, width, height, index;
};
std::string encodeGifFrames(int width, int height, const std::vector<GifFrame>& frames,
                            const std::vector<Rgba>& colours);
// The image as one interlaced frame (rows stored in the four passes' order).
std::string encodeInterlacedGif(const TestImage& image);

// How a JPEG stores its colours: YCbCr (what encodeJpeg writes), grey (the red channel), CMYK
// without an Adobe marker (0 = no ink), or with one, the way Adobe's programs write it:
// inverted CMYK, or inverted CMYK transformed to YCCK.
enum class JpegColour { ycc, grey, cmyk, adobeCmyk, adobeYcck };
struct JpegOptions {
    int quality = 100;
    bool subsampled = false;  // chroma at half resolution both ways (4:2:0), as cameras write
    bool progressive = false;
    JpegColour colour = JpegColour::ycc;
    int restartRows = 0;  // a restart marker after every this many rows of blocks, when not 0
    std::string exif;     // a TIFF block for an APP1 "Exif" segment, when not empty
};
// Fills width * 3 bytes of red, green and blue for row y: pictures larger than a TestImage
// should hold are made row by row.
using RowSource = std::function<void(int y, std::uint8_t* rgb)>;
std::string encodeJpegRows(int width, int height, const JpegOptions& options,
                           const RowSource& rows);
std::string encodeJpegWith(const TestImage& image, const JpegOptions& options);
// An 8 x 8 JPEG of one CMYK colour, stored as given (the four bytes of each pixel), at quality
// 100 without subsampling, so that it decodes to exactly those bytes; with an Adobe segment
// (whose writers store inks inverted, 255 = no ink) or without.
std::string encodeFlatInkJpeg(const std::array<std::uint8_t, 4>& stored, bool adobe);

// PNG through libpng's full writer, without a gamma chunk: 8-bit grey (the red channel), or a
// palette (alpha through a tRNS chunk); `exif` becomes an eXIf chunk when not empty.
enum class PngLayout { grey, palette };
std::string encodePngWith(const TestImage& image, PngLayout layout, bool interlaced,
                          const std::string& exif = {});
// A PNG of 16-bit samples without a gamma chunk, `channels` a pixel (1 grey, 2 grey and alpha,
// 3 RGB, 4 RGBA), rows top first; stored in the seven passes of interlacing when `interlaced`.
std::string encodePng16(int width, int height, int channels,
                        const std::vector<std::uint16_t>& samples, bool interlaced = false);

// A little-endian TIFF block with one entry, the orientation tag (1 = as stored, 6 = turn a
// quarter clockwise to view): what the Exif segment of a camera's JPEG or PNG carries.
std::string exifWithOrientation(int orientation);

// An 8-bit (bitCount 8) or 4-bit (bitCount 4) BMP with the given palette and RLE data (biSizeImage
// set to its length), `height` rows, bottom row first as RLE requires.
std::string encodeRleBmp(int width, int height, int bitCount, const std::vector<Rgba>& palette,
                         const std::string& rle);

}  // namespace imagingtest

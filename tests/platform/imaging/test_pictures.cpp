/*
 * Builds small pictures in memory as complete JPEG, PNG, GIF and BMP files, returned as byte
 * strings for the tests to store and open. The JPEG path pulls RGB rows from a callback and
 * converts them to the wanted colour space; the GIF and full PNG writers hand their output to
 * callbacks that append to a string; BMP files are laid out byte by byte, little-endian. Calls
 * share no state. PNG failures are thrown as std::runtime_error, whereas libjpeg's standard error
 * handler ends the process.
 */
#include "test_pictures.h"

#include <bit>
#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace imagingtest {

// Integer halves decide the split, and the middle of an odd side goes to the right or bottom: a
// width of 37 gives 18 columns on the left and 19 on the right.
TestImage quadrants(int width, int height) {
    TestImage image(width, height, kWhite);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool right = x >= width / 2;
            const bool bottom = y >= height / 2;
            image.at(x, y) = bottom ? (right ? kWhite : kBlue) : (right ? kGreen : kRed);
        }
    return image;
}

namespace {

// Red, green and blue as ink: black from the brightest channel, the colours from the rest.
void toCmyk(const std::uint8_t* rgb, std::uint8_t* cmyk) {
    // Example: {26, 200, 100} has brightest 200, so black is 55. Cyan is 255 - (26 x 255 + 100) /
    // 200 = 222, magenta 0 and yellow 127. Multiplied back, cyan's light of 33 x 200 / 255 gives
    // 26 again. Adding half the divisor rounds to the nearest. Pure black has no brightest channel
    // to divide by and becomes black ink alone.
    const int brightest = std::max({rgb[0], rgb[1], rgb[2]});
    for (int i = 0; i < 3; ++i)
        cmyk[i] = brightest == 0
                      ? 0
                      : static_cast<std::uint8_t>(255 - (rgb[i] * 255 + brightest / 2) / brightest);
    cmyk[3] = static_cast<std::uint8_t>(255 - brightest);
}

}  // namespace

std::string encodeJpegRows(int width, int height, const JpegOptions& options,
                           const RowSource& rows) {
    // Grey takes one component, ink four and YCC three. `inverted` marks the two Adobe forms,
    // whose stored values are light instead of ink.
    const bool grey = options.colour == JpegColour::grey;
    const bool ink = !grey && options.colour != JpegColour::ycc;
    const bool inverted =
        options.colour == JpegColour::adobeCmyk || options.colour == JpegColour::adobeYcck;
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    // Must be set before jpeg_create_compress, which already reports its errors through this
    // handler.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the buffer with malloc and enlarges it as needed. `buffer` and `size` are
    // final only after jpeg_finish_compress, and the caller frees the buffer.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = grey ? 1 : ink ? 4 : 3;
    info.in_color_space = grey ? JCS_GRAYSCALE : ink ? JCS_CMYK : JCS_RGB;
    // Picks its defaults from in_color_space, so that comes first and every adjustment after it;
    // called later, it would overwrite them.
    jpeg_set_defaults(&info);
    // Resets the components and their sampling factors, so it has to stay ahead of the loop that
    // sets those factors to 1. The input remains CMYK and libjpeg converts it to YCCK.
    if (options.colour == JpegColour::adobeYcck) jpeg_set_colorspace(&info, JCS_YCCK);
    // CMYK gets an Adobe marker by default. Without it the file doesn't announce inverted inks,
    // and the values are stored as plain ink.
    if (options.colour == JpegColour::cmyk) info.write_Adobe_marker = FALSE;
    jpeg_set_quality(&info, options.quality, TRUE);
    // By default libjpeg halves the chroma in both directions for YCC and YCCK. Setting all
    // factors to 1 gives each component full resolution.
    if (!options.subsampled)
        for (int i = 0; i < info.num_components; ++i) {
            info.comp_info[i].h_samp_factor = 1;
            info.comp_info[i].v_samp_factor = 1;
        }
    // Builds its scan script from the number of components and the colour space, so both must be
    // settled by now.
    if (options.progressive) jpeg_simple_progression(&info);
    info.restart_in_rows = options.restartRows;
    jpeg_start_compress(&info, TRUE);
    // Extra markers are allowed only between jpeg_start_compress and the first scanline.
    if (!options.exif.empty()) {
        // The length 6 is given because the identifier ends in two zero bytes, which a plain C
        // string would lose.
        const std::string segment = std::string("Exif\0\0", 6) + options.exif;
        jpeg_write_marker(&info, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(segment.data()),
                          static_cast<unsigned>(segment.size()));
    }
    std::vector<unsigned char> rgb(std::size_t(width) * 3);
    // Four bytes a pixel is the widest layout; grey and RGB rows use just the front part of it.
    std::vector<unsigned char> row(std::size_t(width) * 4);
    // jpeg_write_scanlines advances next_scanline, so the loop asks for each row once, from the
    // top down.
    while (info.next_scanline < info.image_height) {
        rows(static_cast<int>(info.next_scanline), rgb.data());
        for (int x = 0; x < width; ++x) {
            const unsigned char* from = rgb.data() + std::size_t(x) * 3;
            if (grey) {
                // Takes the red channel as the grey level, so the source rows should be grey
                // already.
                row[std::size_t(x)] = from[0];
            } else if (!ink) {
                std::copy(from, from + 3, row.data() + std::size_t(x) * 3);
            } else {
                unsigned char* to = row.data() + std::size_t(x) * 4;
                // toCmyk always gives ink, where 0 is none. For the Adobe forms each value is then
                // turned round, so no ink is stored as 255.
                toCmyk(from, to);
                if (inverted)
                    for (int i = 0; i < 4; ++i) to[i] = static_cast<unsigned char>(255 - to[i]);
            }
        }
        JSAMPROW pointers[1] = {row.data()};
        jpeg_write_scanlines(&info, pointers, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The bytes are copied before the buffer goes back to free; destroying the compressor doesn't
    // release it.
    std::string out(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return out;
}

// Makes an 8 x 8 JPEG, a single block, with the same four stored values in each pixel. Unlike
// encodeJpegRows it converts and inverts nothing: the caller gives the values just as the file is
// to hold them.
std::string encodeFlatInkJpeg(const std::array<std::uint8_t, 4>& stored, bool adobe) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = 8;
    info.image_height = 8;
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&info);
    // The marker alone changes how a reader takes the numbers; the stored values are the same
    // either way.
    info.write_Adobe_marker = adobe ? TRUE : FALSE;
    jpeg_set_quality(&info, 100, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row;
    for (int x = 0; x < 8; ++x) row.insert(row.end(), stored.begin(), stored.end());
    while (info.next_scanline < info.image_height) {
        JSAMPROW pointers[1] = {row.data()};
        jpeg_write_scanlines(&info, pointers, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string out(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return out;
}

// Adapts a TestImage to the row callback of encodeJpegRows. JPEG has no alpha, so it is dropped
// and a clear pixel is stored with its colour.
std::string encodeJpegWith(const TestImage& image, const JpegOptions& options) {
    return encodeJpegRows(image.width, image.height, options, [&](int y, std::uint8_t* rgb) {
        for (int x = 0; x < image.width; ++x) {
            const Rgba& p = image.at(x, y);
            rgb[std::size_t(x) * 3] = p.r;
            rgb[std::size_t(x) * 3 + 1] = p.g;
            rgb[std::size_t(x) * 3 + 2] = p.b;
        }
    });
}

// No chroma subsampling, so that colour edges stay sharp.
std::string encodeJpeg(const TestImage& image) { return encodeJpegWith(image, {}); }

std::string encodePng(const TestImage& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With a null buffer libpng only works out the size needed. The row stride of 0 means tightly
    // packed rows, so `pixels` must hold four bytes a pixel in the order r, g, b, a.
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.pixels.data(), 0, nullptr))
        throw std::runtime_error("png size");
    std::string out(size, '\0');
    if (!png_image_write_to_memory(&png, out.data(), &size, 0, image.pixels.data(), 0, nullptr))
        throw std::runtime_error("png write");
    // The second call sets `size` to the bytes really written, and the string is cut to that.
    out.resize(size);
    return out;
}

namespace {

// giflib's output callback. UserData is the string passed to EGifOpen, and returning `count` tells
// giflib that everything was written.
int appendOutput(GifFileType* gif, const GifByteType* bytes, int count) {
    static_cast<std::string*>(gif->UserData)
        ->append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(count));
    return count;
}

// Collects the colours in the order they first appear, gives clear pixels an index of their own
// and writes one frame covering the screen. The picture may have at most 256 colours, or 255 if
// some pixels are clear, to fit the palette and the byte indices.
std::string encodeGifFrame(const TestImage& image, bool interlaced) {
    std::vector<Rgba> colours;
    std::vector<GifByteType> indices(image.pixels.size());
    bool anyClear = false;
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        const Rgba& p = image.pixels[i];
        // Only alpha 0 counts as clear. GIF has no partial coverage, so a pixel of any other alpha
        // is stored opaque.
        if (p.a == 0) {
            anyClear = true;
            continue;
        }
        auto same = [&](const Rgba& c) { return c.r == p.r && c.g == p.g && c.b == p.b; };
        auto found = std::find_if(colours.begin(), colours.end(), same);
        if (found == colours.end()) found = colours.insert(colours.end(), p);
        indices[i] = static_cast<GifByteType>(found - colours.begin());
    }
    // The first index after the colours, known only once all pixels have been seen; that is why
    // the clear ones are filled in by a second pass.
    const int clearIndex = static_cast<int>(colours.size());
    if (anyClear)
        for (std::size_t i = 0; i < image.pixels.size(); ++i)
            if (image.pixels[i].a == 0) indices[i] = static_cast<GifByteType>(clearIndex);
    // giflib wants a power of two here, so the table has the full 256 entries however few colours
    // are used.
    ColorMapObject* map = GifMakeMapObject(256, nullptr);
    for (std::size_t i = 0; i < colours.size(); ++i)
        map->Colors[i] = GifColorType{colours[i].r, colours[i].g, colours[i].b};

    std::string out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, appendOutput, &error);
    // Asks for GIF89a, the version that has the graphics control extension used for transparency.
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, image.width, image.height, 8, 0, map);
    if (anyClear) {
        GraphicsControlBlock control{};
        control.TransparentColor = clearIndex;
        GifByteType extension[4];
        const std::size_t length = EGifGCBToExtension(&control, extension);
        // A graphics control block applies to the image that follows it, so it is written ahead of
        // the image descriptor.
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension);
    }
    EGifPutImageDesc(gif, 0, 0, image.width, image.height, interlaced, nullptr);
    auto putRow = [&](int y) {
        EGifPutLine(gif, indices.data() + std::size_t(y) * image.width, image.width);
    };
    // giflib just sets the interlace flag; putting the rows in order is left to the caller. For a
    // height of 10 the passes send rows 0 and 8, then 4, then 2 and 6, then 1, 3, 5, 7 and 9.
    if (interlaced) {
        static constexpr int kPassStart[4] = {0, 4, 2, 1};
        static constexpr int kPassStep[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = kPassStart[pass]; y < image.height; y += kPassStep[pass]) putRow(y);
    } else {
        for (int y = 0; y < image.height; ++y) putRow(y);
    }
    // Closing writes the GIF trailer through appendOutput, so `out` is complete only after this.
    // The colour map is still ours to free, since giflib made its own copy.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

}  // namespace

std::string encodeGif(const TestImage& image) { return encodeGifFrame(image, false); }
std::string encodeInterlacedGif(const TestImage& image) { return encodeGifFrame(image, true); }

// Writes flat frames, each a rectangle filled with one palette index, all sharing the global
// colour map. Frames may cover part of the screen; no transparency or delay is written.
std::string encodeGifFrames(int width, int height, const std::vector<GifFrame>& frames,
                            const std::vector<Rgba>& colours) {
    ColorMapObject* map = GifMakeMapObject(256, nullptr);
    for (std::size_t i = 0; i < colours.size(); ++i)
        map->Colors[i] = GifColorType{colours[i].r, colours[i].g, colours[i].b};
    std::string out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, appendOutput, &error);
    EGifPutScreenDesc(gif, width, height, 8, 0, map);
    for (const GifFrame& frame : frames) {
        EGifPutImageDesc(gif, frame.left, frame.top, frame.width, frame.height, false, nullptr);
        std::vector<GifByteType> line(static_cast<std::size_t>(frame.width),
                                      static_cast<GifByteType>(frame.index));
        for (int y = 0; y < frame.height; ++y) EGifPutLine(gif, line.data(), frame.width);
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

std::string encodeBmp(const TestImage& image) {
    // Rows are padded to a multiple of 4 bytes: 37 pixels take 111, rounded up to 112.
    const std::size_t stride = (std::size_t(image.width) * 3 + 3) & ~std::size_t(3);
    const std::size_t dataSize = stride * image.height;
    // 54 is the 14-byte file header plus the 40-byte info header. Filling with zeros also settles
    // the row padding and the fields not set below, such as the compression, where 0 means none.
    std::string out(54 + dataSize, '\0');
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>(v >> (8 * i));
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, static_cast<std::uint32_t>(out.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(image.width));
    // A positive height means the rows run from the bottom up, so the loop below reads row height
    // - 1 - y for file row y.
    put32(22, static_cast<std::uint32_t>(image.height));
    out[26] = 1;
    out[28] = 24;
    put32(34, static_cast<std::uint32_t>(dataSize));
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const Rgba& p = image.at(x, image.height - 1 - y);
            const std::size_t at = 54 + std::size_t(y) * stride + std::size_t(x) * 3;
            // BMP stores blue first, then green and red.
            out[at] = static_cast<char>(p.b);
            out[at + 1] = static_cast<char>(p.g);
            out[at + 2] = static_cast<char>(p.r);
        }
    return out;
}

// Writes a BMP whose channels are placed by bit masks, with 8 bits each at 32 bits a pixel or 4
// bits each at 16. The alpha mask is used as given, without a check, so tests can also ask for
// none or for a malformed one.
std::string encodeBmpWithAlpha(const TestImage& image, int bitCount, std::uint32_t alphaMask) {
    const bool wide = bitCount == 32;
    const std::uint32_t masks[3] = {wide ? 0x00FF0000u : 0x0F00u, wide ? 0x0000FF00u : 0x00F0u,
                                    wide ? 0x000000FFu : 0x000Fu};
    // The 108-byte V4 header has a field for the alpha mask, at offset 66, right after the three
    // colour masks.
    const std::size_t headerEnd = 14 + 108;
    const std::size_t stride = (std::size_t(image.width) * bitCount / 8 + 3) & ~std::size_t(3);
    std::string out(headerEnd + stride * image.height, '\0');
    auto put = [&](std::size_t at, std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<char>(v >> (8 * i));
    };
    out[0] = 'B';
    out[1] = 'M';
    put(2, static_cast<std::uint32_t>(out.size()), 4);
    put(10, static_cast<std::uint32_t>(headerEnd), 4);
    put(14, 108, 4);
    put(18, static_cast<std::uint32_t>(image.width), 4);
    put(22, static_cast<std::uint32_t>(image.height), 4);
    put(26, 1, 2);
    put(28, static_cast<std::uint32_t>(bitCount), 2);
    put(30, 3, 4);  // BI_BITFIELDS
    put(34, static_cast<std::uint32_t>(stride * image.height), 4);
    for (int i = 0; i < 3; ++i) put(54 + 4 * i, masks[i], 4);
    put(66, alphaMask, 4);
    // Each channel scaled to its mask's width and put in its place.
    auto field = [](std::uint8_t value, std::uint32_t mask) {
        // With no mask there is nowhere to put the value. countr_zero(0) would be 32, and shifting
        // a 32-bit number by that much is undefined.
        if (mask == 0) return 0u;
        const int shift = std::countr_zero(mask);
        const std::uint32_t largest = mask >> shift;
        // Scales 0..255 to 0..largest, rounded to the nearest. Alpha 136 in mask 0xF000: the shift
        // is 12, the largest 15, (136 x 15 + 127) / 255 = 8, stored as 0x8000.
        return ((value * largest + 127) / 255) << shift;
    };
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const Rgba& p = image.at(x, image.height - 1 - y);
            const std::uint32_t value = field(p.r, masks[0]) | field(p.g, masks[1]) |
                                        field(p.b, masks[2]) | field(p.a, alphaMask);
            put(headerEnd + std::size_t(y) * stride + std::size_t(x) * bitCount / 8, value,
                bitCount / 8);
        }
    return out;
}

namespace {

// libpng's write callback; the pointer is the string given to png_set_write_fn.
void appendPng(png_structp png, png_bytep bytes, png_size_t count) {
    static_cast<std::string*>(png_get_io_ptr(png))
        ->append(reinterpret_cast<const char*>(bytes), count);
}

// Writes rows of `rowBytes` bytes each through libpng's full writer.
std::string writePng(int width, int height, int bitDepth, int colourType, bool interlaced,
                     const std::vector<png_color>& palette, const std::vector<png_byte>& alphas,
                     const std::string& exif, const std::vector<std::vector<png_byte>>& rows) {
    // Everything with a destructor comes before setjmp: libpng leaves by longjmp on an error.
    std::vector<png_byte> exifBytes(exif.begin(), exif.end());
    // libpng wants an array of row pointers. They point into `rows`, which must stay unchanged
    // until png_write_png returns.
    std::vector<png_bytep> pointers;
    for (const auto& row : rows) pointers.push_back(const_cast<png_bytep>(row.data()));
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // On a later libpng error control comes back here with a non-zero value. The write struct is
    // destroyed and the failure goes on as a C++ exception.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("png write");
    }
    png_set_write_fn(png, &out, appendPng, nullptr);
    // The header goes first, because libpng checks the palette and transparency that follow
    // against its colour type and bit depth.
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                 bitDepth, colourType, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    if (!alphas.empty())
        png_set_tRNS(png, info, alphas.data(), static_cast<int>(alphas.size()), nullptr);
    if (!exifBytes.empty())
        png_set_eXIf_1(png, info, static_cast<png_uint_32>(exifBytes.size()), exifBytes.data());
    png_set_rows(png, info, pointers.data());
    // Without transforms the rows must already be in the file's layout, 16-bit samples high byte
    // first included. libpng takes full rows for interlaced files too and splits them into the
    // passes itself.
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

}  // namespace

// Writes either grey rows taken from the red channel, or palette indices with the palette built
// from the picture's colours in the order they appear.
std::string encodePngWith(const TestImage& image, PngLayout layout, bool interlaced,
                          const std::string& exif) {
    std::vector<std::vector<png_byte>> rows(static_cast<std::size_t>(image.height));
    std::vector<png_color> palette;
    std::vector<png_byte> alphas;
    std::vector<Rgba> colours;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const Rgba& p = image.at(x, y);
            if (layout == PngLayout::grey) {
                rows[std::size_t(y)].push_back(p.r);
                continue;
            }
            // Alpha is part of the match, since tRNS gives one alpha to each palette entry: opaque
            // red and half-covered red need two entries.
            auto same = [&](const Rgba& c) {
                return c.r == p.r && c.g == p.g && c.b == p.b && c.a == p.a;
            };
            auto found = std::find_if(colours.begin(), colours.end(), same);
            if (found == colours.end()) found = colours.insert(colours.end(), p);
            rows[std::size_t(y)].push_back(static_cast<png_byte>(found - colours.begin()));
        }
    // An index past 255 would already have wrapped in the cast above, so the rows are thrown away
    // here before anything is written.
    if (colours.size() > 256) throw std::runtime_error("png palette");
    for (const Rgba& c : colours) {
        palette.push_back(png_color{c.r, c.g, c.b});
        alphas.push_back(c.a);
    }
    // A fully opaque picture gets no tRNS chunk. For grey both lists are empty, and writePng then
    // skips the palette as well.
    if (std::all_of(alphas.begin(), alphas.end(), [](png_byte a) { return a == 255; }))
        alphas.clear();
    return writePng(image.width, image.height, 8,
                    layout == PngLayout::grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_PALETTE,
                    interlaced, palette, alphas, exif, rows);
}

std::string encodePng16(int width, int height, int channels,
                        const std::vector<std::uint16_t>& samples, bool interlaced) {
    // Indexed by the channel count. Entry 0 is a filler that the check below keeps out of reach.
    static constexpr int kColourTypes[5] = {0, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA,
                                            PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA};
    if (channels < 1 || channels > 4 ||
        samples.size() != std::size_t(width) * height * static_cast<std::size_t>(channels))
        throw std::runtime_error("png samples");
    std::vector<std::vector<png_byte>> rows(static_cast<std::size_t>(height));
    const std::size_t perRow = std::size_t(width) * static_cast<std::size_t>(channels);
    for (int y = 0; y < height; ++y)
        for (std::size_t i = 0; i < perRow; ++i) {
            const std::uint16_t sample = samples[std::size_t(y) * perRow + i];
            // PNG stores 16-bit samples high byte first: 0x3380 becomes 0x33, 0x80.
            rows[std::size_t(y)].push_back(static_cast<png_byte>(sample >> 8));
            rows[std::size_t(y)].push_back(static_cast<png_byte>(sample));
        }
    return writePng(width, height, 16, kColourTypes[channels], interlaced, {}, {}, {}, rows);
}

std::string exifWithOrientation(int orientation) {
    // "II", 42, the first directory at 8; one entry: tag 0x0112, SHORT, count 1, the value;
    // no next directory.
    std::string tiff("II\x2A\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0", 18);
    // The value is little-endian, so the orientation, 1 to 8, goes in the first of its bytes.
    tiff += static_cast<char>(orientation);
    // Three zeros fill the rest of the entry's 4-byte value field and four make the offset of the
    // next directory, 0 for none. The whole block is 26 bytes.
    tiff += std::string(7, '\0');
    return tiff;
}

// Wraps already encoded RLE data in BMP headers and a palette. The data is appended as it is,
// without a check against the size, so tests can pass streams that end early or run over.
std::string encodeRleBmp(int width, int height, int bitCount, const std::vector<Rgba>& palette,
                         const std::string& rle) {
    // The pixel data follows the palette, four bytes an entry: with 2 colours it starts at 62.
    const std::size_t dataAt = 54 + palette.size() * 4;
    std::string out(dataAt, '\0');
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>(v >> (8 * i));
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, static_cast<std::uint32_t>(dataAt + rle.size()));
    put32(10, static_cast<std::uint32_t>(dataAt));
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(width));
    put32(22, static_cast<std::uint32_t>(height));
    out[26] = 1;
    out[28] = static_cast<char>(bitCount);
    put32(30, bitCount == 8 ? 1 : 2);  // BI_RLE8, BI_RLE4
    put32(34, static_cast<std::uint32_t>(rle.size()));
    // The number of palette entries is written out, as 0 would mean the full 2^bitCount and move
    // the place where readers expect the palette to end.
    put32(46, static_cast<std::uint32_t>(palette.size()));
    for (std::size_t i = 0; i < palette.size(); ++i) {
        // Palette entries are blue, green, red and a reserved byte, which keeps the 0 from the
        // string's fill.
        out[54 + i * 4] = static_cast<char>(palette[i].b);
        out[54 + i * 4 + 1] = static_cast<char>(palette[i].g);
        out[54 + i * 4 + 2] = static_cast<char>(palette[i].r);
    }
    return out + rle;
}

}  // namespace imagingtest

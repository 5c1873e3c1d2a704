#include "test_pictures.h"

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace imagingtest {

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

std::string encodeJpeg(const TestImage& image) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(image.width);
    info.image_height = static_cast<JDIMENSION>(image.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    // No chroma subsampling, so that colour edges stay sharp.
    for (int i = 0; i < info.num_components; ++i) {
        info.comp_info[i].h_samp_factor = 1;
        info.comp_info[i].v_samp_factor = 1;
    }
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(std::size_t(image.width) * 3);
    while (info.next_scanline < info.image_height) {
        for (int x = 0; x < image.width; ++x) {
            const Rgba& p = image.at(x, static_cast<int>(info.next_scanline));
            row[std::size_t(x) * 3] = p.r;
            row[std::size_t(x) * 3 + 1] = p.g;
            row[std::size_t(x) * 3 + 2] = p.b;
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string out(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return out;
}

std::string encodePng(const TestImage& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.pixels.data(), 0, nullptr))
        throw std::runtime_error("png size");
    std::string out(size, '\0');
    if (!png_image_write_to_memory(&png, out.data(), &size, 0, image.pixels.data(), 0, nullptr))
        throw std::runtime_error("png write");
    out.resize(size);
    return out;
}

namespace {

int appendOutput(GifFileType* gif, const GifByteType* bytes, int count) {
    static_cast<std::string*>(gif->UserData)
        ->append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(count));
    return count;
}

}  // namespace

std::string encodeGif(const TestImage& image) {
    std::vector<Rgba> colours;
    std::vector<GifByteType> indices(image.pixels.size());
    bool anyClear = false;
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        const Rgba& p = image.pixels[i];
        if (p.a == 0) {
            anyClear = true;
            continue;
        }
        auto same = [&](const Rgba& c) { return c.r == p.r && c.g == p.g && c.b == p.b; };
        auto found = std::find_if(colours.begin(), colours.end(), same);
        if (found == colours.end()) found = colours.insert(colours.end(), p);
        indices[i] = static_cast<GifByteType>(found - colours.begin());
    }
    const int clearIndex = static_cast<int>(colours.size());
    if (anyClear)
        for (std::size_t i = 0; i < image.pixels.size(); ++i)
            if (image.pixels[i].a == 0) indices[i] = static_cast<GifByteType>(clearIndex);
    ColorMapObject* map = GifMakeMapObject(256, nullptr);
    for (std::size_t i = 0; i < colours.size(); ++i)
        map->Colors[i] = GifColorType{colours[i].r, colours[i].g, colours[i].b};

    std::string out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, appendOutput, &error);
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, image.width, image.height, 8, 0, map);
    if (anyClear) {
        GraphicsControlBlock control{};
        control.TransparentColor = clearIndex;
        GifByteType extension[4];
        const std::size_t length = EGifGCBToExtension(&control, extension);
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension);
    }
    EGifPutImageDesc(gif, 0, 0, image.width, image.height, false, nullptr);
    for (int y = 0; y < image.height; ++y)
        EGifPutLine(gif, indices.data() + std::size_t(y) * image.width, image.width);
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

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
    const std::size_t stride = (std::size_t(image.width) * 3 + 3) & ~std::size_t(3);
    const std::size_t dataSize = stride * image.height;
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
    put32(22, static_cast<std::uint32_t>(image.height));
    out[26] = 1;
    out[28] = 24;
    put32(34, static_cast<std::uint32_t>(dataSize));
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const Rgba& p = image.at(x, image.height - 1 - y);
            const std::size_t at = 54 + std::size_t(y) * stride + std::size_t(x) * 3;
            out[at] = static_cast<char>(p.b);
            out[at + 1] = static_cast<char>(p.g);
            out[at + 2] = static_cast<char>(p.r);
        }
    return out;
}

}  // namespace imagingtest

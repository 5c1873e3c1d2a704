// PNG through libpng's reader, with the transformations that give every colour type and depth as
// 8-bit RGBA (not premultiplied): palettes, low depths and transparency chunks expanded, grey made
// RGB, an opaque alpha added, 16-bit samples scaled, and gamma brought to sRGB. A file without a
// gamma chunk is taken as sRGB, at 16 bits too (v / 257): writers mean their samples so, whatever
// the depth. libpng's simplified reader, which does the same in one call, stores wrong pixels for
// interlaced 16-bit files, so the passes are combined here by the reader's own row interface.
// libpng leaves an error by a long jump, so the function that catches it holds nothing with a
// destructor; warnings are dropped.
#include <png.h>

#include <cstring>
#include <vector>

#include "decoders.h"

namespace platform::imaging {
namespace {

struct MemoryInput {
    std::span<const std::uint8_t> bytes;
    std::size_t position = 0;
};

void readInput(png_structp png, png_bytep into, png_size_t count) {
    auto* input = static_cast<MemoryInput*>(png_get_io_ptr(png));
    if (count > input->bytes.size() - input->position) png_error(png, "file ends early");
    std::memcpy(into, input->bytes.data() + input->position, count);
    input->position += count;
}

[[noreturn]] void jumpOut(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void dropWarning(png_structp, png_const_charp) {}

void setTransformations(png_structp png) {
    png_set_expand(png);
    png_set_gray_to_rgb(png);
    png_set_alpha_mode(png, PNG_ALPHA_PNG, PNG_DEFAULT_sRGB);
    png_set_gamma(png, PNG_DEFAULT_sRGB, PNG_DEFAULT_sRGB);  // the file's, when it gives none
    png_set_scale_16(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
}

// Reads the whole file into `picture`, with `rows` pointing into its pixels; false when libpng
// finds it damaged or its size is outside the limits.
bool readPicture(png_structp png, png_infop info, Picture& picture, std::vector<png_bytep>& rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_info(png, info);
    setTransformations(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != std::size_t{png_get_image_width(png, info)} * 4 ||
        !picture.allocate(png_get_image_width(png, info), png_get_image_height(png, info)))
        return false;
    rows.resize(static_cast<std::size_t>(picture.height));
    for (int y = 0; y < picture.height; ++y)
        rows[static_cast<std::size_t>(y)] = picture.pixel(0, y);
    // What follows the image data (text, time, the end chunk) is not read: a file that ends
    // right after its last image data is whole.
    png_read_image(png, rows.data());
    return true;
}

}  // namespace

bool isPng(std::span<const std::uint8_t> bytes) {
    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return bytes.size() >= 8 && std::equal(kSignature, kSignature + 8, bytes.begin());
}

std::optional<Picture> decodePng(std::span<const std::uint8_t> bytes) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, jumpOut, dropWarning);
    if (png == nullptr) return std::nullopt;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return std::nullopt;
    }
    MemoryInput input{bytes};
    png_set_read_fn(png, &input, readInput);
    png_set_user_limits(png, kMaxSide, kMaxSide);
    Picture picture;
    std::vector<png_bytep> rows;
    const bool read = readPicture(png, info, picture, rows);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!read) return std::nullopt;
    return picture;
}

}  // namespace platform::imaging

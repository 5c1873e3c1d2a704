// PNG through libpng's simplified reading interface, which keeps libpng's error jumps inside
// libpng and reports failure by its return value; every colour type and depth comes out as 8-bit
// RGBA, 16-bit samples scaled to 8 bits as sRGB values (v / 257).
#include <png.h>

#include "decoders.h"

namespace platform::imaging {

bool isPng(std::span<const std::uint8_t> bytes) {
    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return bytes.size() >= 8 && std::equal(kSignature, kSignature + 8, bytes.begin());
}

std::optional<Picture> decodePng(std::span<const std::uint8_t> bytes) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        png_image_free(&image);
        return std::nullopt;
    }
    image.format = PNG_FORMAT_RGBA;
    // Without a gamma chunk libpng would take 16-bit samples as linear light; writers mean them
    // as sRGB, as they do 8-bit ones.
    image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    Picture picture;
    if (!picture.allocate(image.width, image.height)) {
        png_image_free(&image);
        return std::nullopt;
    }
    if (!png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return picture;
}

}  // namespace platform::imaging

// GIF through giflib: the first frame, placed on the logical screen at its offset (the screen
// outside the frame is transparent), with its local colour table or else the global one, and
// its graphics control block's transparent index. giflib de-interlaces frames as it reads them.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "decoders.h"

namespace platform::imaging {
namespace {

struct MemoryInput {
    std::span<const std::uint8_t> bytes;
    std::size_t position = 0;
};

int readInput(GifFileType* gif, GifByteType* into, int count) {
    auto* input = static_cast<MemoryInput*>(gif->UserData);
    const std::size_t left = input->bytes.size() - input->position;
    const std::size_t taken = std::min(left, static_cast<std::size_t>(std::max(count, 0)));
    std::memcpy(into, input->bytes.data() + input->position, taken);
    input->position += taken;
    return static_cast<int>(taken);
}

bool paintFirstFrame(const GifFileType& gif, Picture& picture) {
    if (gif.ImageCount < 1) return false;
    const SavedImage& frame = gif.SavedImages[0];
    const GifImageDesc& desc = frame.ImageDesc;
    const ColorMapObject* colours = desc.ColorMap ? desc.ColorMap : gif.SColorMap;
    if (colours == nullptr || frame.RasterBits == nullptr || desc.Width <= 0 || desc.Height <= 0)
        return false;
    const long long width = gif.SWidth > 0 ? gif.SWidth : desc.Left + desc.Width;
    const long long height = gif.SHeight > 0 ? gif.SHeight : desc.Top + desc.Height;
    if (!picture.allocate(width, height)) return false;
    GraphicsControlBlock control{};
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(const_cast<GifFileType*>(&gif), 0, &control);
    for (int y = 0; y < desc.Height; ++y) {
        const int screenY = desc.Top + y;
        if (screenY < 0 || screenY >= picture.height) continue;
        for (int x = 0; x < desc.Width; ++x) {
            const int screenX = desc.Left + x;
            if (screenX < 0 || screenX >= picture.width) continue;
            const int index = frame.RasterBits[static_cast<std::size_t>(y) * desc.Width + x];
            if (index == control.TransparentColor || index >= colours->ColorCount) continue;
            const GifColorType& c = colours->Colors[index];
            std::uint8_t* p = picture.pixel(screenX, screenY);
            p[0] = c.Red;
            p[1] = c.Green;
            p[2] = c.Blue;
            p[3] = 255;
        }
    }
    return true;
}

}  // namespace

bool isGif(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 6 && (std::memcmp(bytes.data(), "GIF87a", 6) == 0 ||
                                 std::memcmp(bytes.data(), "GIF89a", 6) == 0);
}

std::optional<Picture> decodeGif(std::span<const std::uint8_t> bytes) {
    MemoryInput input{bytes};
    int error = 0;
    GifFileType* gif = DGifOpen(&input, readInput, &error);
    if (gif == nullptr) return std::nullopt;
    Picture picture;
    const bool painted = DGifSlurp(gif) == GIF_OK && paintFirstFrame(*gif, picture);
    DGifCloseFile(gif, &error);
    if (!painted) return std::nullopt;
    return picture;
}

}  // namespace platform::imaging

// GIF through giflib: the first frame, placed on the logical screen at its offset (the screen
// outside the frame is transparent), with its local colour table or else the global one, and
// its graphics control block's transparent index, de-interlaced. Reading stops after the first
// frame, so what follows it is neither decoded nor checked.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <vector>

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

// Reads one extension; a graphics control extension gives `transparent`. False when damaged.
bool readExtension(GifFileType* gif, int& transparent) {
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
    GraphicsControlBlock control{};
    if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr &&
        DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
        transparent = control.TransparentColor;
    while (block != nullptr)
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
    return true;
}

// The first frame's index rows, de-interlaced, read only once its size is within the limits:
// giflib's own whole-file reader would hold every frame, each up to 65535 x 65535 indices.
bool readFirstFrame(GifFileType* gif, int& transparent, std::vector<GifPixelType>& indices) {
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    while (record != IMAGE_DESC_RECORD_TYPE) {
        if (DGifGetRecordType(gif, &record) == GIF_ERROR || record == TERMINATE_RECORD_TYPE)
            return false;
        if (record == EXTENSION_RECORD_TYPE && !readExtension(gif, transparent)) return false;
    }
    if (DGifGetImageDesc(gif) == GIF_ERROR) return false;
    const GifImageDesc& desc = gif->Image;
    if (desc.Width <= 0 || desc.Height <= 0 || desc.Width > kMaxSide || desc.Height > kMaxSide ||
        static_cast<long long>(desc.Width) * desc.Height > kMaxPixels)
        return false;
    indices.assign(static_cast<std::size_t>(desc.Width) * desc.Height, 0);
    auto readRow = [&](int y) {
        return DGifGetLine(gif, indices.data() + static_cast<std::size_t>(y) * desc.Width,
                           desc.Width) == GIF_OK;
    };
    if (!desc.Interlace) {
        for (int y = 0; y < desc.Height; ++y)
            if (!readRow(y)) return false;
        return true;
    }
    static constexpr int kPassStart[4] = {0, 4, 2, 1};
    static constexpr int kPassStep[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = kPassStart[pass]; y < desc.Height; y += kPassStep[pass])
            if (!readRow(y)) return false;
    return true;
}

bool paintFirstFrame(GifFileType* gif, Picture& picture) {
    int transparent = NO_TRANSPARENT_COLOR;
    std::vector<GifPixelType> indices;
    if (!readFirstFrame(gif, transparent, indices)) return false;
    const GifImageDesc& desc = gif->Image;
    const ColorMapObject* colours = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (colours == nullptr) return false;
    const long long width = gif->SWidth > 0 ? gif->SWidth : desc.Left + desc.Width;
    const long long height = gif->SHeight > 0 ? gif->SHeight : desc.Top + desc.Height;
    if (!picture.allocate(width, height)) return false;
    for (int y = 0; y < desc.Height; ++y) {
        const int screenY = desc.Top + y;
        if (screenY < 0 || screenY >= picture.height) continue;
        for (int x = 0; x < desc.Width; ++x) {
            const int screenX = desc.Left + x;
            if (screenX < 0 || screenX >= picture.width) continue;
            const int index = indices[static_cast<std::size_t>(y) * desc.Width + x];
            if (index == transparent || index >= colours->ColorCount) continue;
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
    const bool painted = paintFirstFrame(gif, picture);
    DGifCloseFile(gif, &error);
    if (!painted) return std::nullopt;
    return picture;
}

}  // namespace platform::imaging

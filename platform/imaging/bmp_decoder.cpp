// BMP through the shell's bitmap loader (SHLoadDIBitmap), which checks every header field; the
// loaded bitmap is copied into a 32-bit top-down DIB section and from there into the picture.
// The loader keeps colours only, so the alpha of a 16 or 32-bit bit-field file whose header (56
// bytes or more) gives an alpha mask is taken from the file's pixels here; every other BMP is
// opaque. An alpha mask that is no run of bits inside the pixel, or overlaps a colour mask,
// refuses the file, as the loader refuses such colour masks. A file whose every alpha value is 0
// is taken as opaque: writers that fill the alpha bits with nothing mean no transparency, and
// a picture wholly transparent would show nothing at all.
#include <bit>

#include "ce_shell.h"
#include "decoders.h"

namespace platform::imaging {
namespace {

constexpr std::uint32_t kBitFields = 3;  // BI_BITFIELDS

std::uint32_t u32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// Where the alpha bits of a file's pixels lie, when it has them.
struct AlphaChannel {
    int bitCount;
    std::uint32_t mask;
    std::size_t dataAt;
    std::size_t stride;
    bool bottomUp;
};

bool validMask(std::uint32_t mask, int bitCount, std::uint32_t colourMasks) {
    const std::uint32_t run = mask >> std::countr_zero(mask);
    return (run & (run + 1)) == 0 && (mask & colourMasks) == 0 &&
           (bitCount == 32 || mask <= 0xFFFF);
}

// The file's alpha channel; nullopt in `channel` when it has none. False when its alpha mask is
// malformed or its pixels do not fit the file.
bool findAlpha(std::span<const std::uint8_t> bytes, int width, int rows,
               std::optional<AlphaChannel>& channel) {
    channel.reset();
    if (bytes.size() < 70 || u32(bytes, 14) < 56 || u32(bytes, 30) != kBitFields) return true;
    const int bitCount = bytes[28] | bytes[29] << 8;
    const std::uint32_t mask = u32(bytes, 66);
    if (mask == 0 || (bitCount != 16 && bitCount != 32)) return true;
    if (!validMask(mask, bitCount, u32(bytes, 54) | u32(bytes, 58) | u32(bytes, 62))) return false;
    const std::size_t stride = (static_cast<std::size_t>(width) * bitCount + 31) / 32 * 4;
    const std::size_t dataAt = u32(bytes, 10);
    if (dataAt > bytes.size() || stride * rows > bytes.size() - dataAt) return false;
    channel =
        AlphaChannel{bitCount, mask, dataAt, stride, static_cast<std::int32_t>(u32(bytes, 22)) > 0};
    return true;
}

// Puts the channel's alpha, scaled to 8 bits, into the picture; leaves it opaque when every
// value is 0.
void applyAlpha(std::span<const std::uint8_t> bytes, const AlphaChannel& channel,
                Picture& picture) {
    const int shift = std::countr_zero(channel.mask);
    const std::uint32_t largest = channel.mask >> shift;
    const int pixelBytes = channel.bitCount / 8;
    std::vector<std::uint8_t> alpha(static_cast<std::size_t>(picture.width) * picture.height);
    bool anyCover = false;
    for (int y = 0; y < picture.height; ++y) {
        const int fileRow = channel.bottomUp ? picture.height - 1 - y : y;
        const std::uint8_t* row = bytes.data() + channel.dataAt + channel.stride * fileRow;
        for (int x = 0; x < picture.width; ++x) {
            const std::uint8_t* p = row + x * pixelBytes;
            const std::uint32_t value = pixelBytes == 2 ? p[0] | p[1] << 8 : u32({p, 4}, 0);
            const std::uint32_t level = (value & channel.mask) >> shift;
            const auto a = static_cast<std::uint8_t>((level * 255 + largest / 2) / largest);
            alpha[static_cast<std::size_t>(y) * picture.width + x] = a;
            anyCover = anyCover || a != 0;
        }
    }
    if (!anyCover) return;
    for (std::size_t i = 0; i < alpha.size(); ++i) picture.rgba[i * 4 + 3] = alpha[i];
}

}  // namespace

bool isBmp(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M';
}

std::optional<Picture> decodeBmp(LPCWSTR path, std::span<const std::uint8_t> bytes) {
    const HBITMAP loaded = SHLoadDIBitmap(path);
    if (loaded == nullptr) return std::nullopt;
    BITMAP size{};
    Picture picture;
    std::optional<Picture> result;
    std::optional<AlphaChannel> alpha;
    if (GetObjectW(reinterpret_cast<HGDIOBJ>(loaded), sizeof size, &size) != 0 &&
        findAlpha(bytes, size.bmWidth, size.bmHeight, alpha) &&
        picture.allocate(size.bmWidth, size.bmHeight)) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = size.bmWidth;
        info.bmiHeader.biHeight = -size.bmHeight;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        const HBITMAP copy = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        const HDC from = CreateCompatibleDC(nullptr);
        const HDC to = CreateCompatibleDC(nullptr);
        if (copy != nullptr && from != nullptr && to != nullptr) {
            const HGDIOBJ oldFrom = SelectObject(from, reinterpret_cast<HGDIOBJ>(loaded));
            const HGDIOBJ oldTo = SelectObject(to, reinterpret_cast<HGDIOBJ>(copy));
            if (BitBlt(to, 0, 0, size.bmWidth, size.bmHeight, from, 0, 0, SRCCOPY)) {
                const auto* source = static_cast<const std::uint8_t*>(bits);
                for (std::size_t i = 0; i < picture.rgba.size(); i += 4) {
                    picture.rgba[i] = source[i + 2];
                    picture.rgba[i + 1] = source[i + 1];
                    picture.rgba[i + 2] = source[i];
                    picture.rgba[i + 3] = 255;
                }
                if (alpha) applyAlpha(bytes, *alpha, picture);
                result = std::move(picture);
            }
            SelectObject(from, oldFrom);
            SelectObject(to, oldTo);
        }
        if (from != nullptr) DeleteDC(from);
        if (to != nullptr) DeleteDC(to);
        if (copy != nullptr) DeleteObject(reinterpret_cast<HGDIOBJ>(copy));
    }
    DeleteObject(reinterpret_cast<HGDIOBJ>(loaded));
    return result;
}

}  // namespace platform::imaging

// SHLoadDIBitmap: BMP files of 1, 4, 8, 16, 24 and 32 bits per pixel with a core (12-byte) or
// an info header of 40 to 124 bytes, BI_RGB or (16 and 32 bits) BI_BITFIELDS, bottom-up or
// top-down. Every header field is checked and every offset is checked against the file's real
// length before a byte is read, so a malformed or truncated file gives NULL. bfSize and
// biSizeImage are not trusted (writers disagree on them); the data that is actually there
// decides. 16, 24 and 32-bit pixels are kept as they are; palette pixels become 24-bit, and an
// index past the palette shows black. Run-length encoded 8 and 4-bit pixels (RLE8, RLE4) are
// read to the end-of-bitmap marker: pixels the data skips (by a delta or an early end of line)
// are black, runs past the right edge are cut there, and data that ends before the marker and
// before the last row is truncated. JPEG and PNG compression are refused.
#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "ce_files.h"
#include "ce_shell.h"
#include "gdi_objects.h"

namespace platform::gui {
namespace {

constexpr DWORD kInvalidData = 13;  // ERROR_INVALID_DATA
constexpr DWORD kRle8 = 1;          // BI_RLE8
constexpr DWORD kRle4 = 2;          // BI_RLE4
constexpr DWORD kMaxFileSize = 256u * 1024 * 1024;
constexpr long long kMaxSide = 16384;
constexpr long long kMaxPixels = 16LL * 1024 * 1024;

class Reader {
  public:
    explicit Reader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    bool has(std::size_t offset, std::size_t count) const {
        return offset <= bytes_.size() && count <= bytes_.size() - offset;
    }
    std::uint32_t u32(std::size_t at) const {
        return bytes_[at] | (bytes_[at + 1] << 8) | (bytes_[at + 2] << 16) |
               (static_cast<std::uint32_t>(bytes_[at + 3]) << 24);
    }
    std::uint16_t u16(std::size_t at) const {
        return static_cast<std::uint16_t>(bytes_[at] | (bytes_[at + 1] << 8));
    }
    const std::uint8_t* at(std::size_t offset) const { return bytes_.data() + offset; }

  private:
    const std::vector<std::uint8_t>& bytes_;
};

struct Header {
    long long width = 0;
    long long height = 0;  // positive: bottom row first
    int bitCount = 0;
    DWORD compression = BI_RGB;
    DWORD colorsUsed = 0;
    DWORD masks[3] = {0, 0, 0};
    std::size_t paletteAt = 0;
    std::size_t paletteEntry = 4;  // 3 for a core header
    std::size_t headersEnd = 0;
};

std::optional<Header> readHeader(const Reader& r) {
    if (!r.has(0, 18) || r.u16(0) != 0x4D42) return std::nullopt;
    const std::uint32_t infoSize = r.u32(14);
    Header h;
    if (infoSize == 12) {
        if (!r.has(14, 12) || r.u16(22) != 1) return std::nullopt;
        h.width = r.u16(18);
        h.height = r.u16(20);
        h.bitCount = r.u16(24);
        h.paletteEntry = 3;
    } else if (infoSize >= 40 && infoSize <= 124) {
        if (!r.has(14, infoSize) || r.u16(26) != 1) return std::nullopt;
        h.width = static_cast<std::int32_t>(r.u32(18));
        h.height = static_cast<std::int32_t>(r.u32(22));
        h.bitCount = r.u16(28);
        h.compression = r.u32(30);
        h.colorsUsed = r.u32(46);
    } else {
        return std::nullopt;
    }
    std::size_t end = 14 + infoSize;
    switch (h.bitCount) {
        case 4:
            if (h.compression != BI_RGB && h.compression != kRle4) return std::nullopt;
            break;
        case 8:
            if (h.compression != BI_RGB && h.compression != kRle8) return std::nullopt;
            break;
        case 1:
        case 24:
            if (h.compression != BI_RGB) return std::nullopt;
            break;
        case 16:
        case 32:
            if (h.compression != BI_RGB && h.compression != BI_BITFIELDS) return std::nullopt;
            break;
        default:
            return std::nullopt;
    }
    if (h.compression == BI_BITFIELDS) {
        // Masks sit inside a header of 52 bytes or more, else right after it.
        const std::size_t masksAt = infoSize >= 52 ? 54 : end;
        if (!r.has(masksAt, 12)) return std::nullopt;
        for (int i = 0; i < 3; ++i) h.masks[i] = r.u32(masksAt + 4 * i);
        if (infoSize < 52) end += 12;
    }
    const long long rows = h.height < 0 ? -h.height : h.height;
    if (h.width <= 0 || rows == 0 || h.width > kMaxSide || rows > kMaxSide ||
        h.width * rows > kMaxPixels)
        return std::nullopt;
    h.paletteAt = end;
    if (h.bitCount <= 8) {
        const DWORD full = 1u << h.bitCount;
        if (h.colorsUsed > full) return std::nullopt;
        if (h.colorsUsed == 0) h.colorsUsed = full;
        end += h.colorsUsed * h.paletteEntry;
        if (!r.has(h.paletteAt, h.colorsUsed * h.paletteEntry)) return std::nullopt;
    }
    if (h.paletteEntry == 3 && h.height < 0) return std::nullopt;
    // Run-length encoded rows are always stored bottom row first.
    if ((h.compression == kRle8 || h.compression == kRle4) && h.height < 0) return std::nullopt;
    h.headersEnd = end;
    return h;
}

// Expands RLE8 or RLE4 data from `at` to the end of the file into `surface` (rows top first,
// black where the data skips). False when the data ends before the end-of-bitmap marker
// while rows are still missing.
bool expandRunLengths(const Reader& r, std::size_t at, std::size_t end, const Header& h,
                      const std::vector<Rgb>& palette, Surface& surface) {
    const int width = static_cast<int>(h.width);
    const int rows = static_cast<int>(h.height);
    const bool nibbles = h.bitCount == 4;
    int x = 0;
    int y = 0;  // from the bottom row
    // Pixel i of a run or of an absolute block whose bytes start at `from` (a run repeats its
    // one byte), cut at the right edge.
    auto put = [&](int count, auto&& indexAt) {
        const int visible = std::min(count, width - x);
        for (int i = 0; i < visible; ++i) {
            const std::size_t index = indexAt(i);
            surface.set(x + i, rows - 1 - y,
                        index < palette.size() ? palette[index] : Rgb{0, 0, 0});
        }
        x = std::min(width, x + count);
    };
    auto nibble = [&](std::uint8_t byte, int i) {
        return nibbles ? static_cast<std::size_t>(i % 2 == 0 ? byte >> 4 : byte & 0x0F) : byte;
    };
    while (y < rows) {
        if (!r.has(at, 2) || at + 2 > end) return false;
        const std::uint8_t count = *r.at(at);
        const std::uint8_t value = *r.at(at + 1);
        at += 2;
        if (count > 0) {
            put(count, [&](int i) { return nibble(value, i); });
            continue;
        }
        switch (value) {
            case 0:  // end of line
                x = 0;
                ++y;
                break;
            case 1:  // end of bitmap
                return true;
            case 2:  // move right and up
                if (at + 2 > end) return false;
                x = std::min(width, x + *r.at(at));
                y += *r.at(at + 1);
                at += 2;
                break;
            default: {  // `value` pixels as they are, padded to a 16-bit boundary
                const std::size_t bytes = nibbles ? (value + 1u) / 2 : value;
                if (at + bytes > end) return false;
                const std::uint8_t* block = r.at(at);
                put(value, [&](int i) { return nibble(block[nibbles ? i / 2 : i], i); });
                at += (bytes + 1) & ~std::size_t{1};
                break;
            }
        }
    }
    return true;
}

std::shared_ptr<Surface> decode(const std::vector<std::uint8_t>& bytes) {
    const Reader r(bytes);
    const std::optional<Header> h = readHeader(r);
    if (!h) return nullptr;
    const std::size_t dataAt = r.u32(10);
    const int width = static_cast<int>(h->width);
    const int rows = static_cast<int>(h->height < 0 ? -h->height : h->height);
    const bool bottomUp = h->height > 0;
    const std::size_t stride = ((static_cast<std::size_t>(width) * h->bitCount + 31) / 32) * 4;
    const bool runLengths = h->compression == kRle8 || h->compression == kRle4;
    if (dataAt < h->headersEnd || !r.has(dataAt, runLengths ? 0 : stride * rows)) return nullptr;

    if (h->bitCount > 8) {
        PixelFormat format = h->bitCount == 16   ? kFormat555
                             : h->bitCount == 24 ? kFormat24
                                                 : kFormat32;
        if (h->compression == BI_BITFIELDS) {
            std::copy(std::begin(h->masks), std::end(h->masks), format.masks);
            if (!masksValid(format)) return nullptr;
        }
        auto surface = std::make_shared<Surface>(width, rows, format, bottomUp);
        std::memcpy(surface->bits(), r.at(dataAt), stride * rows);
        return surface;
    }
    std::vector<Rgb> palette(h->colorsUsed);
    for (DWORD i = 0; i < h->colorsUsed; ++i) {
        const std::uint8_t* entry = r.at(h->paletteAt + i * h->paletteEntry);
        palette[i] = Rgb{entry[2], entry[1], entry[0]};
    }
    auto surface = std::make_shared<Surface>(width, rows, kFormat24, false);
    if (runLengths)
        return expandRunLengths(r, dataAt, bytes.size(), *h, palette, *surface) ? surface : nullptr;
    const int perByte = 8 / h->bitCount;
    const int mask = (1 << h->bitCount) - 1;
    for (int y = 0; y < rows; ++y) {
        const std::uint8_t* row = r.at(dataAt + stride * (bottomUp ? rows - 1 - y : y));
        for (int x = 0; x < width; ++x) {
            const int shift = 8 - h->bitCount * (x % perByte + 1);
            const auto index = static_cast<std::size_t>((row[x / perByte] >> shift) & mask);
            surface->set(x, y, index < palette.size() ? palette[index] : Rgb{0, 0, 0});
        }
    }
    return surface;
}

std::optional<std::vector<std::uint8_t>> readWholeFile(LPCWSTR name) {
    HANDLE file =
        CreateFileW(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    DWORD sizeHigh = 0;
    const DWORD size = GetFileSize(file, &sizeHigh);
    std::optional<std::vector<std::uint8_t>> bytes;
    if (size != INVALID_FILE_SIZE && sizeHigh == 0 && size <= kMaxFileSize) {
        std::vector<std::uint8_t> data(size);
        DWORD read = 0;
        if (size == 0 || (ReadFile(file, data.data(), size, &read, nullptr) && read == size))
            bytes = std::move(data);
        else
            SetLastError(kInvalidData);
    } else {
        SetLastError(kInvalidData);
    }
    const DWORD error = GetLastError();
    CloseHandle(file);
    SetLastError(error);
    return bytes;
}

}  // namespace
}  // namespace platform::gui

extern "C" HBITMAP SHLoadDIBitmap(LPCWSTR fileName) {
    using namespace platform::gui;
    if (!fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const auto bytes = readWholeFile(fileName);
    if (!bytes) return nullptr;
    std::shared_ptr<Surface> surface = decode(*bytes);
    if (!surface) {
        SetLastError(kInvalidData);
        return nullptr;
    }
    auto lock = lockState();
    auto bitmap = std::make_shared<BitmapObject>();
    bitmap->surface = std::move(surface);
    bitmap->dibSection = true;
    return reinterpret_cast<HBITMAP>(addObject(bitmap));
}

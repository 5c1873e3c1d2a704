// The readiness check reads the header field by field, as the format lays it out, and tests
// its size, bit count and compression, and that the picture is not stored top-down: a
// negative biHeight would reach the flash unchanged, where no boot screen can show it, so such
// a file is converted like any other BMP (the preview then shows what the update writes). A read
// error of the file class ends the check with "not ready" (the caller then converts the file, which
// reports a file it cannot use), so no exception leaves the command that asked.
#include <cstdint>

#include "picture/picture_file.h"

namespace {

constexpr std::uint16_t kBitmapType = 0x4D42;  // "BM"
constexpr std::uint32_t kMaxReadySize = 0x200000;
constexpr std::uint16_t kReadyBitCount = 16;
constexpr std::uint32_t kReadyCompression = 0;  // BI_RGB

std::uint32_t littleEndian32(const BYTE* bytes) {
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) |
           (static_cast<std::uint32_t>(bytes[3]) << 24);
}

std::uint16_t littleEndian16(const BYTE* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

BOOL ReadHeaderIsReady(CFile& file) {
    BYTE type[2];
    if (file.Read(type, sizeof type) != sizeof type || littleEndian16(type) != kBitmapType)
        return FALSE;
    BYTE sizeAndOffset[12];  // bfSize, bfReserved1, bfReserved2, bfOffBits
    BYTE infoStart[12];      // biSize, biWidth, biHeight
    BYTE planesAndBits[4];   // biPlanes, biBitCount
    BYTE infoRest[24];       // biCompression .. biClrImportant
    if (file.Read(sizeAndOffset, sizeof sizeAndOffset) != sizeof sizeAndOffset ||
        file.Read(infoStart, sizeof infoStart) != sizeof infoStart ||
        file.Read(planesAndBits, sizeof planesAndBits) != sizeof planesAndBits ||
        file.Read(infoRest, sizeof infoRest) != sizeof infoRest)
        return FALSE;
    const auto height = static_cast<std::int32_t>(littleEndian32(infoStart + 8));
    return littleEndian32(sizeAndOffset) <= kMaxReadySize &&
           littleEndian16(planesAndBits + 2) == kReadyBitCount &&
           littleEndian32(infoRest) == kReadyCompression && height >= 0;
}

}  // namespace

BOOL IsReadyBitmap(const CString& path) {
    CFile file;
    if (!file.Open(path, CFile::modeRead)) return FALSE;
    BOOL ready = FALSE;
    try {
        ready = ReadHeaderIsReady(file);
    } catch (CFileException* error) {
        error->Delete();
    }
    file.Abort();
    return ready;
}

/*
 * Reads the first 54 bytes of a picture file and decides whether the update accepts them. Fields
 * are put together byte by byte in little-endian order, so neither alignment nor structure padding
 * matters. A short read or wrong signature leaves the caller's structure untouched, while a
 * refusal by the final limits comes after it has been filled.
 */
#include "update/picture_header.h"

namespace {

constexpr DWORD kMaxFileSize = 0x200000;
constexpr WORD kBitmapSignature = 0x4D42;

WORD wordAt(const BYTE* bytes) { return static_cast<WORD>(bytes[0] | bytes[1] << 8); }

DWORD dwordAt(const BYTE* bytes) {
    return static_cast<DWORD>(bytes[0]) | static_cast<DWORD>(bytes[1]) << 8 |
           static_cast<DWORD>(bytes[2]) << 16 | static_cast<DWORD>(bytes[3]) << 24;
}

// Reads `count` bytes of the header; FALSE when the file ends before them.
BOOL readHeaderPart(CFile& file, BYTE* part, UINT count) { return file.Read(part, count) == count; }

}  // namespace

BOOL ReadPictureHeader(CFile& file, PictureHeader* header) {
    BYTE bytes[kPictureHeaderSize];
    if (!readHeaderPart(file, bytes, 2) || wordAt(bytes) != kBitmapSignature) return FALSE;
    if (!readHeaderPart(file, bytes + 2, 12) || !readHeaderPart(file, bytes + 14, 12) ||
        !readHeaderPart(file, bytes + 26, 4) || !readHeaderPart(file, bytes + 30, 24))
        return FALSE;
    header->fileSize = dwordAt(bytes + 2);
    header->width = static_cast<LONG>(dwordAt(bytes + 18));
    header->height = static_cast<LONG>(dwordAt(bytes + 22));
    header->bitCount = wordAt(bytes + 28);
    header->compression = dwordAt(bytes + 30);
    header->imageSize = dwordAt(bytes + 34);

    // The prefix is subtracted from the limit, 2,097,152 - 8 = 2,097,144, since adding it to a
    // huge imageSize could wrap past zero.
    return header->fileSize <= kMaxFileSize && header->bitCount == 16 && header->compression == 0 &&
           header->imageSize <= kTransferBufferSize - kTransferPrefixSize;
}

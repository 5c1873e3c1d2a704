// The boot picture file's header as the update worker reads it: the 54 bytes of a BMP-style
// header, read in the parts the file format is made of, and the fields the update uses.
#pragma once

#include "afx.h"

struct PictureHeader {
    DWORD fileSize;
    LONG width;
    LONG height;
    WORD bitCount;
    DWORD compression;
    DWORD imageSize;
};

// Reads the header from the start of `file` into `header`. FALSE when the file ends before the
// 54 bytes, its signature is not "BM", or the header is refused: a file size (bfSize) over 2 MB,
// a bit count other than 16, any compression, or pixels (biSizeImage) that do not fit the 2 MB
// transfer buffer behind its 8-byte width and height prefix. Nothing else is examined.
BOOL ReadPictureHeader(CFile& file, PictureHeader* header);

// The size of the transfer buffer that carries the prefix and the pixels to the driver.
inline constexpr UINT kTransferBufferSize = 0x200000;
// The width and height in front of the pixels.
inline constexpr UINT kTransferPrefixSize = 8;
// The header's length: the pixels follow it.
inline constexpr ULONGLONG kPictureHeaderSize = 54;

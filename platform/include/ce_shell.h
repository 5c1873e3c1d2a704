// Shell services of the device that the program uses.
#pragma once

#include "ce_gdi.h"

extern "C" {
// Loads a BMP file (device path) of 1, 4, 8, 16, 24 or 32 bits per pixel, stored bottom row
// first or top row first, BI_RGB, BI_BITFIELDS (16 and 32 bits) or run-length encoded (BI_RLE8
// for 8 bits, BI_RLE4 for 4, bottom row first), as a bitmap that can be selected into a DC. Every header field is checked against the file's real length; a missing,
// malformed or truncated file gives NULL and the last error says why.
CE_EXPORT HBITMAP SHLoadDIBitmap(LPCWSTR fileName);
}

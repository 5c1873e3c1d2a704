// The boot picture file and its placement. A boot picture file is a 54-byte BMP-style header
// (biBitCount 16, biCompression 0, biHeight positive) followed by w x h 5-6-5 pixels, top row
// first, rows not padded. CTindralDlg::ConvertPicture writes one from any image the platform's
// imaging library decodes; IsReadyBitmap recognises a file that may be used unchanged instead.
#pragma once

#include "afxwin.h"

// TRUE when the file is a 16-bit uncompressed BMP of at most 0x200000 bytes by its header's
// bfSize, not stored top-down (biHeight not negative). Nothing else in the header is examined. A file that cannot be opened or read, or is
// shorter than the 54 header bytes, is not ready.
BOOL IsReadyBitmap(const CString& path);

// Where a picture of `picture` size stands on a screen of `screen` size: shrunk, keeping its
// aspect ratio, to fit the screen's width and its usable height (H - H/24 - 20), never enlarged,
// centred horizontally, and centred vertically but lifted by H/24.
RECT CalcPictureRect(SIZE picture, SIZE screen);

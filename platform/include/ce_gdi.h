// Drawing: device contexts, bitmaps, DIB sections, brushes, fonts and text.
//
// Window DCs draw into the window's pixels on the screen (5-6-5), clipped to the window and,
// during painting, to its update region; a parent never draws over its child controls. Memory
// DCs draw into the bitmap selected into them (at first a 1 x 1 stock bitmap). Compatible
// bitmaps are 16-bit 5-6-5. DIB sections hold 16-bit (5-5-5, or any masks with BI_BITFIELDS),
// 24-bit or 32-bit pixels, bottom row first when biHeight is positive, and expose their bits.
// BitBlt and StretchBlt support SRCCOPY only; they convert between pixel formats, scale by the
// nearest pixel and clip to both surfaces. Fonts are matched through fontconfig (DejaVu Sans
// when the face is missing) and rendered anti-aliased with FreeType; a weight of FW_SEMIBOLD or
// more selects the bold face.
//
// Not modelled: pens and lines, regions as objects, palettes, mapping modes, raster operations
// other than SRCCOPY, printing, metafiles.
#pragma once

#include "ce_gui.h"

struct HBITMAP__;
using HBITMAP = HBITMAP__*;
struct HFONT__;
using HFONT = HFONT__*;
struct HGDIOBJ__;
using HGDIOBJ = HGDIOBJ__*;

using COLORREF = DWORD;
#define RGB(r, g, b)                                                                               \
    (static_cast<COLORREF>(static_cast<BYTE>(r) | (static_cast<WORD>(static_cast<BYTE>(g)) << 8) | \
                           (static_cast<DWORD>(static_cast<BYTE>(b)) << 16)))
#define GetRValue(c) (static_cast<BYTE>((c)&0xFF))
#define GetGValue(c) (static_cast<BYTE>(((c) >> 8) & 0xFF))
#define GetBValue(c) (static_cast<BYTE>(((c) >> 16) & 0xFF))
#define CLR_INVALID 0xFFFFFFFFu

// Raster operations.
#define SRCCOPY 0x00CC0020u

// Background modes.
#define TRANSPARENT 1
#define OPAQUE 2

// Bitmap compression and colour table use.
#define BI_RGB 0u
#define BI_BITFIELDS 3u
#define DIB_RGB_COLORS 0u

// Object types for GetCurrentObject / GetObjectType.
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_MEMDC 10

// Stock objects.
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define SYSTEM_FONT 13

// Font weights and quality.
#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_NORMAL 400
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define DEFAULT_CHARSET 1
#define ANSI_CHARSET 0
#define OUT_DEFAULT_PRECIS 0
#define CLIP_DEFAULT_PRECIS 0
#define DEFAULT_QUALITY 0
#define ANTIALIASED_QUALITY 4
#define DEFAULT_PITCH 0
#define FF_DONTCARE 0x00
#define FF_SWISS 0x20
#define LF_FACESIZE 32

// DrawTextW formats. Lines break at "\r\n" or "\n" unless DT_SINGLELINE; DT_WORDBREAK breaks
// at spaces and, for a word wider than the rectangle, inside the word. DT_VCENTER and
// DT_BOTTOM apply to single lines.
#define DT_TOP 0x0000u
#define DT_LEFT 0x0000u
#define DT_CENTER 0x0001u
#define DT_RIGHT 0x0002u
#define DT_VCENTER 0x0004u
#define DT_BOTTOM 0x0008u
#define DT_WORDBREAK 0x0010u
#define DT_SINGLELINE 0x0020u
#define DT_EXPANDTABS 0x0040u
#define DT_NOCLIP 0x0100u
#define DT_CALCRECT 0x0400u
#define DT_NOPREFIX 0x0800u

// ExtTextOutW options.
#define ETO_OPAQUE 0x0002u
#define ETO_CLIPPED 0x0004u

struct LOGFONTW {
    LONG lfHeight;  // < 0: character height in pixels; > 0: cell height; 0: the default
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    WCHAR lfFaceName[LF_FACESIZE];
};
using LPLOGFONTW = LOGFONTW*;

struct TEXTMETRICW {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    WCHAR tmFirstChar;
    WCHAR tmLastChar;
    WCHAR tmDefaultChar;
    WCHAR tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};
using LPTEXTMETRICW = TEXTMETRICW*;

// GetObjectW of a bitmap. bmBits is the pixel memory of a DIB section, NULL otherwise.
struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};

struct BITMAPFILEHEADER {
    WORD bfType;
    DWORD bfSize;
    WORD bfReserved1;
    WORD bfReserved2;
    DWORD bfOffBits;
} __attribute__((packed));

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};

struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

// With BI_BITFIELDS the three DWORD masks (red, green, blue) follow the header in bmiColors.
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

extern "C" {
CE_EXPORT HDC CreateCompatibleDC(HDC dc);
CE_EXPORT BOOL DeleteDC(HDC dc);
CE_EXPORT HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// 16, 24 or 32 bits; BI_RGB, or BI_BITFIELDS for 16 and 32 bits. *bits receives the pixel
// memory, which lives until the bitmap is deleted. `section` must be NULL.
CE_EXPORT HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits,
                                   HANDLE section, DWORD offset);
// Selecting a bitmap that another DC holds fails (NULL); deleting a selected bitmap fails.
CE_EXPORT HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
CE_EXPORT BOOL DeleteObject(HGDIOBJ object);
CE_EXPORT HGDIOBJ GetStockObject(int index);
CE_EXPORT HGDIOBJ GetCurrentObject(HDC dc, UINT type);
CE_EXPORT DWORD GetObjectType(HGDIOBJ object);
// BITMAP for bitmaps, LOGFONTW for fonts; with a NULL buffer the size needed.
CE_EXPORT int GetObjectW(HGDIOBJ object, int size, LPVOID buffer);

CE_EXPORT BOOL BitBlt(HDC to, int x, int y, int width, int height, HDC from, int fromX, int fromY,
                      DWORD rop);
CE_EXPORT BOOL StretchBlt(HDC to, int x, int y, int width, int height, HDC from, int fromX,
                          int fromY, int fromWidth, int fromHeight, DWORD rop);
CE_EXPORT COLORREF GetPixel(HDC dc, int x, int y);
CE_EXPORT COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);

CE_EXPORT HBRUSH CreateSolidBrush(COLORREF color);
CE_EXPORT HBRUSH GetSysColorBrush(int index);
CE_EXPORT DWORD GetSysColor(int index);
CE_EXPORT int FillRect(HDC dc, const RECT* rect, HBRUSH brush);

CE_EXPORT HFONT CreateFontIndirectW(const LOGFONTW* font);
CE_EXPORT BOOL GetTextMetricsW(HDC dc, LPTEXTMETRICW metrics);
CE_EXPORT BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int length, LPSIZE size);
// `length` -1: up to the terminating zero. Returns the height of the text drawn.
CE_EXPORT int DrawTextW(HDC dc, LPCWSTR text, int length, LPRECT rect, UINT format);
CE_EXPORT BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text,
                           UINT length, const int* spacing);
CE_EXPORT int SetBkMode(HDC dc, int mode);
CE_EXPORT int GetBkMode(HDC dc);
CE_EXPORT COLORREF SetBkColor(HDC dc, COLORREF color);
CE_EXPORT COLORREF GetBkColor(HDC dc);
CE_EXPORT COLORREF SetTextColor(HDC dc, COLORREF color);
CE_EXPORT COLORREF GetTextColor(HDC dc);
CE_EXPORT int GetDeviceCaps(HDC dc, int index);
}

// GetDeviceCaps indices.
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define LOGPIXELSX 88
#define LOGPIXELSY 90

// The conversion of any picture the imaging library decodes into a boot picture file. The image
// is scaled once, by the imaging library, into a 240 x 320 surface compatible with the main
// window; one BitBlt turns the placed part into a bottom-up 5-6-5 DIB section, whose rows are
// written top row first and without their padding, one write per row.
#include "imaging.h"
#include "picture/picture_file.h"
#include "shell/tindral_dlg.h"

namespace {

constexpr LPCWSTR kNotAPictureText = u"File does not exist or is not correct format";
constexpr int kSurfaceWidth = 240;
constexpr int kSurfaceHeight = 320;
constexpr WORD kBitmapType = 0x4D42;  // "BM"
constexpr DWORD kHeadersSize = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
static_assert(kHeadersSize == 54);

// The pixel buffer's description: the info header and the red, green and blue masks.
struct PixelBufferInfo {
    BITMAPINFOHEADER header;
    DWORD masks[3];
};
static_assert(sizeof(PixelBufferInfo) == 52);

// Bytes from one row of the pixel buffer to the next: w x 2 rounded up to a multiple of 4.
DWORD RowStride(LONG width) { return (static_cast<DWORD>(width) * 2 + 3) & ~3u; }

PixelBufferInfo DescribePixelBuffer(LONG width, LONG height) {
    PixelBufferInfo info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = width;
    info.header.biHeight = height;
    info.header.biPlanes = 1;
    info.header.biBitCount = 16;
    info.header.biCompression = BI_BITFIELDS;
    info.header.biSizeImage = static_cast<DWORD>(height) * RowStride(width);
    info.masks[0] = 0xF800;
    info.masks[1] = 0x07E0;
    info.masks[2] = 0x001F;
    return info;
}

BOOL WriteAll(HANDLE file, const void* bytes, DWORD count) {
    DWORD written = 0;
    return WriteFile(file, bytes, count, &written, nullptr) && written == count;
}

// Steps after the image is open: draw it placed into the conversion surface, convert the placed
// part to 5-6-5 and write the boot picture file. FALSE, without a message, when the pixel
// buffer or the output file cannot be made or a write fails.
BOOL DrawAndWrite(IImage* image, CDC* windowDC, const CString& outputPath) {
    ImageInfo imageInfo{};
    image->GetImageInfo(&imageInfo);
    const SIZE screen{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    const RECT placement = CalcPictureRect(
        SIZE{static_cast<LONG>(imageInfo.Width), static_cast<LONG>(imageInfo.Height)}, screen);
    const LONG w = placement.right - placement.left;
    const LONG h = placement.bottom - placement.top;

    CBitmap surface;
    CDC surfaceDC;
    surfaceDC.CreateCompatibleDC(windowDC);
    surface.CreateCompatibleBitmap(windowDC, kSurfaceWidth, kSurfaceHeight);
    CBitmap* previousSurface = surfaceDC.SelectObject(&surface);
    image->Draw(surfaceDC, &placement, nullptr);

    PixelBufferInfo description = DescribePixelBuffer(w, h);
    CDC bufferDC;
    bufferDC.CreateCompatibleDC(&surfaceDC);
    void* bits = nullptr;
    const HBITMAP buffer =
        CreateDIBSection(surfaceDC, reinterpret_cast<const BITMAPINFO*>(&description),
                         DIB_RGB_COLORS, &bits, nullptr, 0);
    BOOL written = FALSE;
    if (buffer != nullptr) {
        const HGDIOBJ previousBuffer = SelectObject(bufferDC, reinterpret_cast<HGDIOBJ>(buffer));
        BitBlt(bufferDC, 0, 0, w, h, surfaceDC, placement.left, placement.top, SRCCOPY);
        SelectObject(bufferDC, previousBuffer);
        bufferDC.DeleteDC();

        BITMAPFILEHEADER fileHeader{};
        fileHeader.bfType = kBitmapType;
        fileHeader.bfSize = kHeadersSize + static_cast<DWORD>(w * h * 2);
        fileHeader.bfOffBits = kHeadersSize;
        const HANDLE file = CreateFileW(outputPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            description.header.biCompression = BI_RGB;
            description.header.biSizeImage = static_cast<DWORD>(w * h * 2);
            written = WriteAll(file, &fileHeader, sizeof fileHeader) &&
                      WriteAll(file, &description.header, sizeof description.header);
            const auto* rows = static_cast<const BYTE*>(bits);
            for (LONG i = 0; written && i < h; ++i)
                written = WriteAll(file, rows + static_cast<std::size_t>(h - 1 - i) * RowStride(w),
                                   static_cast<DWORD>(w * 2));
            CloseHandle(file);
        }
        DeleteObject(reinterpret_cast<HGDIOBJ>(buffer));
    }
    if (previousSurface != nullptr) surfaceDC.SelectObject(previousSurface);
    return written;
}

}  // namespace

BOOL CTindralDlg::ConvertPicture(CString sourcePath, CString outputPath) {
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return FALSE;
    IImagingFactory* factory = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IImagingFactory, reinterpret_cast<LPVOID*>(&factory)))) {
        CoUninitialize();
        return FALSE;
    }
    IImage* image = nullptr;
    if (FAILED(factory->CreateImageFromFile(sourcePath, &image))) {
        MessageBox(kNotAPictureText, AfxGetAppName(), MB_OK);
        factory->Release();
        CoUninitialize();
        return FALSE;
    }
    CDC* windowDC = GetDC();
    const BOOL converted = DrawAndWrite(image, windowDC, outputPath);
    ReleaseDC(windowDC);
    image->Release();
    factory->Release();
    CoUninitialize();
    return converted;
}

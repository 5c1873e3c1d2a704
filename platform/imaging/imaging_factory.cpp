// The imaging factory and its images. A file is read through the device's path namespace and
// decoded at once, so an image holds its pixels and no file, and a file that does not decode is
// refused when it is opened; the decoder is picked by the first bytes of the content. A JPEG is
// kept at the reduced scale the screen calls for (jpegScale).
#include "imaging_factory.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <new>
#include <optional>
#include <vector>

#include "ce_files.h"
#include "decoders.h"
#include "image_scaler.h"

extern "C" const CLSID CLSID_ImagingFactory = {
    0x327ABDA8, 0x072B, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
extern "C" const IID IID_IImagingFactory = {
    0x327ABDA7, 0x072B, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
extern "C" const IID IID_IImage = {
    0x327ABDA9, 0x072B, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};

namespace platform::imaging {
namespace {

constexpr DWORD kMaxFileSize = 64u * 1024 * 1024;

HRESULT fromWin32(DWORD error) {
    return error == 0 ? E_FAIL : static_cast<HRESULT>(0x80070000u | (error & 0xFFFFu));
}

// An open picture file, closed with the object.
class OpenFile {
  public:
    explicit OpenFile(const WCHAR* name)
        : handle_(CreateFileW(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                              nullptr)) {
        if (handle_ == INVALID_HANDLE_VALUE) {
            result_ = fromWin32(GetLastError());
            return;
        }
        DWORD sizeHigh = 0;
        size_ = GetFileSize(handle_, &sizeHigh);
        if (size_ == INVALID_FILE_SIZE || sizeHigh != 0 || size_ > kMaxFileSize) result_ = E_FAIL;
    }
    ~OpenFile() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    HRESULT result() const { return result_; }
    HANDLE handle() const { return handle_; }
    // The next `count` bytes (fewer at the end of the file); empty when reading fails.
    std::optional<std::vector<std::uint8_t>> read(DWORD count) {
        std::vector<std::uint8_t> bytes(count);
        DWORD read = 0;
        if (count > 0 && !ReadFile(handle_, bytes.data(), count, &read, nullptr))
            return std::nullopt;
        bytes.resize(read);
        return bytes;
    }
    // The whole file, read from its start.
    std::optional<std::vector<std::uint8_t>> readAll() {
        if (!rewind()) return std::nullopt;
        std::optional<std::vector<std::uint8_t>> bytes = read(size_);
        if (bytes && bytes->size() != size_) return std::nullopt;
        return bytes;
    }
    bool rewind() { return SetFilePointer(handle_, 0, nullptr, FILE_BEGIN) == 0; }

  private:
    HANDLE handle_;
    DWORD size_ = 0;
    HRESULT result_ = S_OK;
};

// The decoder is chosen by the first bytes; JPEG reads the file itself, the others get it whole.
std::optional<Picture> decode(const WCHAR* name, OpenFile& file) {
    constexpr DWORD kSignatureBytes = 8;
    const std::optional<std::vector<std::uint8_t>> start = file.read(kSignatureBytes);
    if (!start) return std::nullopt;
    if (isJpeg(*start)) {
        if (!file.rewind()) return std::nullopt;
        return decodeJpeg(file.handle(),
                          SIZE{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)});
    }
    if (!isBmp(*start) && !isPng(*start) && !isGif(*start)) return std::nullopt;
    const std::optional<std::vector<std::uint8_t>> bytes = file.readAll();
    if (!bytes) return std::nullopt;
    if (isBmp(*bytes)) return decodeBmp(name, *bytes);
    return isPng(*bytes) ? decodePng(*bytes) : decodeGif(*bytes);
}

// The pixels a DC can show: the selected bitmap of a memory DC, the screen for the others.
RECT targetBounds(HDC dc) {
    if (GetObjectType(reinterpret_cast<HGDIOBJ>(dc)) == OBJ_MEMDC) {
        BITMAP bitmap{};
        if (GetObjectW(GetCurrentObject(dc, OBJ_BITMAP), sizeof bitmap, &bitmap) == 0) return {};
        return {0, 0, bitmap.bmWidth, bitmap.bmHeight};
    }
    return {0, 0, GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES)};
}

template <typename Interface>
class Unknown : public Interface {
  public:
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) destroy();
        return left;
    }

  protected:
    HRESULT answer(REFIID iid, REFIID own, void** object) {
        if (object == nullptr) return E_POINTER;
        if (iid != IID_IUnknown && iid != own) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        *object = this;
        return S_OK;
    }
    virtual void destroy() = 0;

  private:
    std::atomic<ULONG> references_{1};
};

class DecodedImage final : public Unknown<IImage> {
  public:
    explicit DecodedImage(Picture picture) : picture_(std::move(picture)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        return answer(iid, IID_IImage, object);
    }

    HRESULT STDMETHODCALLTYPE GetImageInfo(ImageInfo* info) override {
        if (info == nullptr) return E_POINTER;
        info->Width = static_cast<UINT>(picture_.fileWidth);
        info->Height = static_cast<UINT>(picture_.fileHeight);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Draw(HDC dc, const RECT* dstRect, const RECT* srcRect) override {
        if (srcRect != nullptr) return E_NOTIMPL;
        // Each side is counted in an int; a wider span cannot be scaled to.
        if (dc == nullptr || dstRect == nullptr || dstRect->right <= dstRect->left ||
            dstRect->bottom <= dstRect->top ||
            static_cast<long long>(dstRect->right) - dstRect->left > INT_MAX ||
            static_cast<long long>(dstRect->bottom) - dstRect->top > INT_MAX)
            return E_INVALIDARG;
        const RECT bounds = targetBounds(dc);
        const RECT visible{std::max(dstRect->left, bounds.left), std::max(dstRect->top, bounds.top),
                           std::min(dstRect->right, bounds.right),
                           std::min(dstRect->bottom, bounds.bottom)};
        if (visible.right <= visible.left || visible.bottom <= visible.top) return S_OK;
        return drawVisible(dc, *dstRect, visible);
    }

  private:
    // Reads the visible part of the target into a 32-bit buffer, draws over it and puts it
    // back, so that transparent pixels keep what the target held.
    HRESULT drawVisible(HDC dc, const RECT& destination, const RECT& visible) {
        const int columns = visible.right - visible.left;
        const int rows = visible.bottom - visible.top;
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = columns;
        info.bmiHeader.biHeight = -rows;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        const HBITMAP buffer = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        const HDC bufferDc = buffer ? CreateCompatibleDC(dc) : nullptr;
        HRESULT result = E_OUTOFMEMORY;
        if (bufferDc != nullptr) {
            const HGDIOBJ previous = SelectObject(bufferDc, reinterpret_cast<HGDIOBJ>(buffer));
            BitBlt(bufferDc, 0, 0, columns, rows, dc, visible.left, visible.top, SRCCOPY);
            const ScaledView view{destination.right - destination.left,
                                  destination.bottom - destination.top,
                                  visible.left - destination.left,
                                  visible.top - destination.top,
                                  columns,
                                  rows};
            drawScaled(picture_, view, static_cast<std::uint8_t*>(bits),
                       static_cast<std::size_t>(columns) * 4);
            result = BitBlt(dc, visible.left, visible.top, columns, rows, bufferDc, 0, 0, SRCCOPY)
                         ? S_OK
                         : E_FAIL;
            SelectObject(bufferDc, previous);
            DeleteDC(bufferDc);
        }
        if (buffer != nullptr) DeleteObject(reinterpret_cast<HGDIOBJ>(buffer));
        return result;
    }

    void destroy() override { delete this; }

    Picture picture_;
};

class ImagingFactory final : public Unknown<IImagingFactory> {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        return answer(iid, IID_IImagingFactory, object);
    }

    HRESULT STDMETHODCALLTYPE CreateImageFromFile(const WCHAR* fileName, IImage** image) override {
        if (image == nullptr) return E_POINTER;
        *image = nullptr;
        if (fileName == nullptr) return E_INVALIDARG;
        OpenFile file(fileName);
        if (FAILED(file.result())) return file.result();
        std::optional<Picture> picture = decode(fileName, file);
        if (!picture) return E_FAIL;
        *image = new (std::nothrow) DecodedImage(std::move(*picture));
        return *image != nullptr ? S_OK : E_OUTOFMEMORY;
    }

  private:
    void destroy() override { delete this; }
};

}  // namespace

HRESULT createImagingFactory(REFIID iid, LPVOID* object) {
    auto* factory = new (std::nothrow) ImagingFactory();
    if (factory == nullptr) return E_OUTOFMEMORY;
    const HRESULT result = factory->QueryInterface(iid, object);
    factory->Release();
    return result;
}

}  // namespace platform::imaging

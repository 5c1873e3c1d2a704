// The GDI object table, stock objects, DCs, bitmaps and DIB sections, brushes and block copies.
#include "gdi_objects.h"

#include <cstring>
#include <utility>

namespace platform::gui {
namespace {

constexpr int kMaxBitmapSide = 16384;
constexpr long long kMaxBitmapPixels = 16LL * 1024 * 1024;

struct Table {
    std::map<std::uintptr_t, std::shared_ptr<GdiObject>> objects;
    std::uintptr_t next = 0x40000;
    std::map<int, HGDIOBJ> stock;
    std::map<int, HGDIOBJ> systemBrushes;
    HGDIOBJ defaultBitmap = nullptr;
};

Table& table() {
    static Table* instance = new Table;
    return *instance;
}

HGDIOBJ addStock(std::shared_ptr<GdiObject> object) {
    object->stock = true;
    return addObject(std::move(object));
}

HGDIOBJ solidBrush(Rgb color) {
    auto brush = std::make_shared<BrushObject>();
    brush->color = color;
    return addObject(brush);
}

HGDIOBJ stockObject(int index) {
    Table& t = table();
    auto found = t.stock.find(index);
    if (found != t.stock.end()) return found->second;
    std::shared_ptr<GdiObject> object;
    auto brush = [](Rgb c, bool hollow) {
        auto b = std::make_shared<BrushObject>();
        b->color = c;
        b->hollow = hollow;
        return b;
    };
    switch (index) {
        case WHITE_BRUSH:
            object = brush(Rgb{255, 255, 255}, false);
            break;
        case LTGRAY_BRUSH:
            object = brush(Rgb{192, 192, 192}, false);
            break;
        case GRAY_BRUSH:
            object = brush(Rgb{128, 128, 128}, false);
            break;
        case BLACK_BRUSH:
            object = brush(Rgb{0, 0, 0}, false);
            break;
        case NULL_BRUSH:
            object = brush(Rgb{0, 0, 0}, true);
            break;
        case SYSTEM_FONT: {
            auto font = std::make_shared<FontObject>();
            font->logFont = systemLogFont();
            object = font;
            break;
        }
        default:
            return nullptr;
    }
    return t.stock[index] = addStock(object);
}

HGDIOBJ defaultBitmap() {
    Table& t = table();
    if (!t.defaultBitmap) {
        auto bitmap = std::make_shared<BitmapObject>();
        bitmap->surface = std::make_shared<Surface>(1, 1, kFormat565, false);
        t.defaultBitmap = addStock(bitmap);
    }
    return t.defaultBitmap;
}

std::optional<PixelFormat> dibFormat(const BITMAPINFO& info) {
    const BITMAPINFOHEADER& h = info.bmiHeader;
    const DWORD* masks = reinterpret_cast<const DWORD*>(info.bmiColors);
    PixelFormat f{};
    switch (h.biBitCount) {
        case 16:
            f = kFormat555;
            break;
        case 24:
            f = kFormat24;
            break;
        case 32:
            f = kFormat32;
            break;
        default:
            return std::nullopt;
    }
    if (h.biCompression == BI_BITFIELDS) {
        if (h.biBitCount == 24) return std::nullopt;
        f.masks[0] = masks[0];
        f.masks[1] = masks[1];
        f.masks[2] = masks[2];
        if (!masksValid(f)) return std::nullopt;
    } else if (h.biCompression != BI_RGB) {
        return std::nullopt;
    }
    return f;
}

bool sizeAllowed(long long width, long long height) {
    return width > 0 && height > 0 && width <= kMaxBitmapSide && height <= kMaxBitmapSide &&
           width * height <= kMaxBitmapPixels;
}

BOOL fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// Gives a drawing attribute of `dc` its new value and returns the one it had; `failed` when `dc`
// is not a device context.
template <typename T>
T exchangeAttribute(HDC dc, T DcObject::*attribute, T value, T failed) {
    auto lock = lockState();
    DcObject* d = dcOf(dc);
    return d ? std::exchange(d->*attribute, value) : failed;
}

// A drawing attribute of `dc`; `failed` when `dc` is not a device context.
template <typename T>
T attributeOf(HDC dc, T DcObject::*attribute, T failed) {
    auto lock = lockState();
    const DcObject* d = dcOf(dc);
    return d ? d->*attribute : failed;
}

}  // namespace

HGDIOBJ addObject(std::shared_ptr<GdiObject> object) {
    Table& t = table();
    const std::uintptr_t value = t.next;
    t.next += 4;
    t.objects.emplace(value, std::move(object));
    return reinterpret_cast<HGDIOBJ>(value);
}

GdiObject* gdiObject(HGDIOBJ handle) {
    auto& objects = table().objects;
    auto found = objects.find(reinterpret_cast<std::uintptr_t>(handle));
    return found == objects.end() ? nullptr : found->second.get();
}

DcObject* dcOf(HDC dc) { return gdiObjectAs<DcObject>(asObject(dc)); }

HDC createWindowDc(HWND window, bool wholeWindow, bool paint) {
    auto dc = std::make_shared<DcObject>();
    dc->window = window;
    dc->wholeWindow = wholeWindow;
    dc->paint = paint;
    Window* w = window ? find(window) : nullptr;
    dc->font = (w && w->font) ? asObject(w->font) : stockObject(SYSTEM_FONT);
    dc->brush = stockObject(WHITE_BRUSH);
    return reinterpret_cast<HDC>(addObject(dc));
}

void deleteDc(HDC dc) {
    if (DcObject* d = dcOf(dc)) {
        if (auto* bitmap = gdiObjectAs<BitmapObject>(d->bitmap)) bitmap->selectedInto = nullptr;
        table().objects.erase(reinterpret_cast<std::uintptr_t>(dc));
    }
}

std::optional<DrawTarget> targetOf(const DcObject& dc) {
    if (dc.memory) {
        auto* bitmap = gdiObjectAs<BitmapObject>(dc.bitmap);
        if (!bitmap) return std::nullopt;
        Surface* s = bitmap->surface.get();
        return DrawTarget{s, POINT{0, 0}, Region(s->bounds())};
    }
    if (!dc.window) {
        Surface* s = state().desktop.get();
        return DrawTarget{s, POINT{0, 0}, Region(s->bounds())};
    }
    Window* w = find(dc.window);
    if (!w) return std::nullopt;
    Window* top = topLevelOf(w);
    if (dc.wholeWindow) {
        const POINT origin = windowOriginInTopLevel(*w);
        Region clip(
            offsetRect(RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top},
                       origin.x, origin.y));
        if (!isTopLevel(*w)) clip.intersect(clientArea(*find(w->parent)));
        return DrawTarget{top->surface.get(), origin, clip};
    }
    const POINT origin = clientOriginInTopLevel(*w);
    Region clip = clientClip(*w);
    if (dc.paint && w->insidePaint) {
        Region paint = w->paintClip;
        paint.offset(origin.x, origin.y);
        clip.intersect(paint);
    }
    return DrawTarget{top->surface.get(), origin, clip};
}

FontInstance* fontOf(DcObject& dc) {
    auto* font = gdiObjectAs<FontObject>(dc.font);
    if (!font) return nullptr;
    if (!font->instance) font->instance = resolveFont(font->logFont);
    return font->instance.get();
}

Rgb systemColor(int index) {
    switch (index) {
        case COLOR_WINDOW:
            return Rgb{255, 255, 255};
        case COLOR_BTNFACE:
            return Rgb{212, 208, 200};
        default:
            return Rgb{0, 0, 0};
    }
}

}  // namespace platform::gui

using namespace platform::gui;

extern "C" {

HDC CreateCompatibleDC(HDC dc) {
    auto lock = lockState();
    if (dc && !dcOf(dc)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    auto memory = std::make_shared<DcObject>();
    memory->memory = true;
    memory->bitmap = defaultBitmap();
    memory->font = stockObject(SYSTEM_FONT);
    memory->brush = stockObject(WHITE_BRUSH);
    return reinterpret_cast<HDC>(addObject(memory));
}

BOOL DeleteDC(HDC dc) {
    auto lock = lockState();
    DcObject* d = dcOf(dc);
    if (!d || !d->memory) return fail(ERROR_INVALID_HANDLE);
    deleteDc(dc);
    return TRUE;
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
    auto lock = lockState();
    if (dc && !dcOf(dc)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!sizeAllowed(width, height)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto bitmap = std::make_shared<BitmapObject>();
    bitmap->surface = std::make_shared<Surface>(width, height, kFormat565, false);
    return reinterpret_cast<HBITMAP>(addObject(bitmap));
}

HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset) {
    auto lock = lockState();
    if (bits) *bits = nullptr;
    const bool headerUsable =
        info && info->bmiHeader.biSize >= sizeof(BITMAPINFOHEADER) && info->bmiHeader.biPlanes == 1;
    std::optional<PixelFormat> format = headerUsable ? dibFormat(*info) : std::nullopt;
    const long long height = headerUsable ? info->bmiHeader.biHeight : 0;
    if ((dc && !dcOf(dc)) || usage != DIB_RGB_COLORS || section || offset || !format ||
        !sizeAllowed(info->bmiHeader.biWidth, height < 0 ? -height : height)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto bitmap = std::make_shared<BitmapObject>();
    bitmap->surface = std::make_shared<Surface>(info->bmiHeader.biWidth,
                                                static_cast<int>(height < 0 ? -height : height),
                                                *format, height > 0);
    bitmap->dibSection = true;
    if (bits) *bits = bitmap->surface->bits();
    return reinterpret_cast<HBITMAP>(addObject(bitmap));
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    auto lock = lockState();
    DcObject* d = dcOf(dc);
    GdiObject* o = gdiObject(object);
    if (!d || !o) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    HGDIOBJ previous = nullptr;
    switch (o->type()) {
        case OBJ_BITMAP: {
            auto* bitmap = static_cast<BitmapObject*>(o);
            if (!d->memory || (bitmap->selectedInto && bitmap->selectedInto != d)) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return nullptr;
            }
            previous = d->bitmap;
            if (auto* old = gdiObjectAs<BitmapObject>(previous)) old->selectedInto = nullptr;
            d->bitmap = object;
            if (!bitmap->stock) bitmap->selectedInto = d;
            break;
        }
        case OBJ_FONT:
            previous = d->font;
            d->font = object;
            break;
        case OBJ_BRUSH:
            previous = d->brush;
            d->brush = object;
            break;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
    }
    return previous;
}

BOOL DeleteObject(HGDIOBJ object) {
    auto lock = lockState();
    GdiObject* o = gdiObject(object);
    if (!o || o->type() == OBJ_DC || o->type() == OBJ_MEMDC) return fail(ERROR_INVALID_HANDLE);
    if (o->stock) return TRUE;
    if (auto* bitmap = dynamic_cast<BitmapObject*>(o); bitmap && bitmap->selectedInto)
        return fail(ERROR_INVALID_PARAMETER);
    table().objects.erase(reinterpret_cast<std::uintptr_t>(object));
    return TRUE;
}

HGDIOBJ GetStockObject(int index) {
    auto lock = lockState();
    return stockObject(index);
}

HGDIOBJ GetCurrentObject(HDC dc, UINT type) {
    auto lock = lockState();
    DcObject* d = dcOf(dc);
    if (!d) return nullptr;
    switch (type) {
        case OBJ_BITMAP:
            return d->memory ? d->bitmap : nullptr;
        case OBJ_FONT:
            return d->font;
        case OBJ_BRUSH:
            return d->brush;
        default:
            return nullptr;
    }
}

DWORD GetObjectType(HGDIOBJ object) {
    auto lock = lockState();
    GdiObject* o = gdiObject(object);
    return o ? o->type() : 0;
}

int GetObjectW(HGDIOBJ object, int size, LPVOID buffer) {
    auto lock = lockState();
    GdiObject* o = gdiObject(object);
    if (auto* bitmap = dynamic_cast<BitmapObject*>(o)) {
        if (!buffer) return sizeof(BITMAP);
        if (size < static_cast<int>(sizeof(BITMAP))) return 0;
        const Surface& s = *bitmap->surface;
        BITMAP info{0,
                    s.width(),
                    s.height(),
                    s.stride(),
                    1,
                    static_cast<WORD>(s.format().bitsPerPixel),
                    bitmap->dibSection ? bitmap->surface->bits() : nullptr};
        std::memcpy(buffer, &info, sizeof info);
        return sizeof(BITMAP);
    }
    if (auto* font = dynamic_cast<FontObject*>(o)) {
        if (!buffer) return sizeof(LOGFONTW);
        if (size < static_cast<int>(sizeof(LOGFONTW))) return 0;
        std::memcpy(buffer, &font->logFont, sizeof(LOGFONTW));
        return sizeof(LOGFONTW);
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
}

BOOL StretchBlt(HDC to, int x, int y, int width, int height, HDC from, int fromX, int fromY,
                int fromWidth, int fromHeight, DWORD rop) {
    auto lock = lockState();
    DcObject* target = dcOf(to);
    DcObject* source = dcOf(from);
    if (!target || !source) return fail(ERROR_INVALID_HANDLE);
    if (rop != SRCCOPY || width < 0 || height < 0 || fromWidth < 0 || fromHeight < 0)
        return fail(ERROR_INVALID_PARAMETER);
    if (width == 0 || height == 0 || fromWidth == 0 || fromHeight == 0) return TRUE;
    auto t = targetOf(*target);
    auto s = targetOf(*source);
    if (!t || !s) return fail(ERROR_INVALID_HANDLE);
    const RECT toRect = offsetRect(RECT{x, y, x + width, y + height}, t->origin.x, t->origin.y);
    const RECT fromRect = offsetRect(RECT{fromX, fromY, fromX + fromWidth, fromY + fromHeight},
                                     s->origin.x, s->origin.y);
    if (t->surface == s->surface) {
        // Overlapping copies within one surface read from a snapshot.
        Surface snapshot(s->surface->width(), s->surface->height(), s->surface->format(), false);
        copyPixels(snapshot, snapshot.bounds(), Region(snapshot.bounds()), *s->surface,
                   s->surface->bounds());
        copyPixels(*t->surface, toRect, t->clip, snapshot, fromRect);
    } else {
        copyPixels(*t->surface, toRect, t->clip, *s->surface, fromRect);
    }
    return TRUE;
}

BOOL BitBlt(HDC to, int x, int y, int width, int height, HDC from, int fromX, int fromY,
            DWORD rop) {
    return StretchBlt(to, x, y, width, height, from, fromX, fromY, width, height, rop);
}

COLORREF GetPixel(HDC dc, int x, int y) {
    auto lock = lockState();
    DcObject* d = dcOf(dc);
    auto t = d ? targetOf(*d) : std::nullopt;
    if (!t) return CLR_INVALID;
    const LONG sx = x + t->origin.x, sy = y + t->origin.y;
    if (!t->clip.contains(sx, sy) || sx >= t->surface->width() || sy >= t->surface->height() ||
        sx < 0 || sy < 0)
        return CLR_INVALID;
    return colorRefOf(t->surface->get(sx, sy));
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF color) {
    auto lock = lockState();
    DcObject* d = dcOf(dc);
    auto t = d ? targetOf(*d) : std::nullopt;
    if (!t) return CLR_INVALID;
    const LONG sx = x + t->origin.x, sy = y + t->origin.y;
    if (!t->clip.contains(sx, sy) || sx >= t->surface->width() || sy >= t->surface->height() ||
        sx < 0 || sy < 0)
        return CLR_INVALID;
    t->surface->set(sx, sy, rgbOf(color));
    return colorRefOf(t->surface->get(sx, sy));
}

HBRUSH CreateSolidBrush(COLORREF color) {
    auto lock = lockState();
    return reinterpret_cast<HBRUSH>(solidBrush(rgbOf(color)));
}

HBRUSH GetSysColorBrush(int index) {
    auto lock = lockState();
    Table& t = table();
    auto found = t.systemBrushes.find(index);
    if (found != t.systemBrushes.end()) return reinterpret_cast<HBRUSH>(found->second);
    auto brush = std::make_shared<BrushObject>();
    brush->color = systemColor(index);
    HGDIOBJ handle = addStock(brush);
    t.systemBrushes[index] = handle;
    return reinterpret_cast<HBRUSH>(handle);
}

DWORD GetSysColor(int index) { return colorRefOf(systemColor(index)); }

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    // A brush value of COLOR_x + 1 stands for that system colour.
    const auto value = reinterpret_cast<std::uintptr_t>(brush);
    if (value > 0 && value <= 31) brush = GetSysColorBrush(static_cast<int>(value - 1));
    auto lock = lockState();
    DcObject* d = dcOf(dc);
    auto* b = gdiObjectAs<BrushObject>(asObject(brush));
    auto t = d ? targetOf(*d) : std::nullopt;
    if (!t || !b || !rect) return fail(ERROR_INVALID_PARAMETER);
    if (!b->hollow)
        t->surface->fill(offsetRect(*rect, t->origin.x, t->origin.y), t->clip, b->color);
    return TRUE;
}

int SetBkMode(HDC dc, int mode) {
    if (mode != TRANSPARENT && mode != OPAQUE) return 0;
    return exchangeAttribute(dc, &DcObject::backMode, mode, 0);
}

int GetBkMode(HDC dc) { return attributeOf(dc, &DcObject::backMode, 0); }

COLORREF SetBkColor(HDC dc, COLORREF color) {
    return exchangeAttribute(dc, &DcObject::backColor, color, CLR_INVALID);
}

COLORREF GetBkColor(HDC dc) { return attributeOf(dc, &DcObject::backColor, CLR_INVALID); }

COLORREF SetTextColor(HDC dc, COLORREF color) {
    return exchangeAttribute(dc, &DcObject::textColor, color, CLR_INVALID);
}

COLORREF GetTextColor(HDC dc) { return attributeOf(dc, &DcObject::textColor, CLR_INVALID); }

int GetDeviceCaps(HDC dc, int index) {
    auto lock = lockState();
    if (!dcOf(dc)) return 0;
    switch (index) {
        case HORZRES:
            return state().screenWidth;
        case VERTRES:
            return state().screenHeight;
        case BITSPIXEL:
            return 16;
        case LOGPIXELSX:
        case LOGPIXELSY:
            return 96;
        default:
            return 0;
    }
}

}  // extern "C"

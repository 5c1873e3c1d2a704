// The GDI object table: handles, stock objects, memory and window DCs, selecting, querying and
// deleting objects.
#include "gdi_objects.h"

#include <cstring>
#include <utility>

namespace platform::gui {
namespace {

// Handles here are numbers given out by one table that owns the objects through shared_ptr. A
// drawing call turns its HDC into a DcObject with dcOf, then into a surface, origin and clip with
// targetOf. A DC keeps its bitmap, font and brush as handles, not pointers, so each use looks them
// up again and a deleted object shows up as null. The exported functions take the state lock
// first; the helpers take none and rely on their caller holding it.
struct Table {
    std::map<std::uintptr_t, std::shared_ptr<GdiObject>> objects;
    std::uintptr_t next = 0x40000;
    std::map<int, HGDIOBJ> stock;
    HGDIOBJ defaultBitmap = nullptr;
};

// The table is allocated once and not freed, so handles still resolve while other statics are
// destroyed at exit.
Table& table() {
    static Table* instance = new Table;
    return *instance;
}

// An object is made the first time its index is asked for and then kept, so an index gives the
// same handle each time. An index outside the switch returns null and leaves nothing in the map.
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

// One 1 x 1 bitmap stands in for every new memory DC. It has to be stock: SelectObject leaves
// stock bitmaps unmarked, so many DCs can hold it at once.
HGDIOBJ defaultBitmap() {
    Table& t = table();
    if (!t.defaultBitmap) {
        auto bitmap = std::make_shared<BitmapObject>();
        bitmap->surface = std::make_shared<Surface>(1, 1, kFormat565, false);
        t.defaultBitmap = addStock(bitmap);
    }
    return t.defaultBitmap;
}

BOOL fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

}  // namespace

// Values rise by 4 and are not handed out again, so the handle of a deleted object does not come
// to name a newer one: 0x40000, 0x40004, 0x40008.
HGDIOBJ addObject(std::shared_ptr<GdiObject> object) {
    Table& t = table();
    const std::uintptr_t value = t.next;
    t.next += 4;
    t.objects.emplace(value, std::move(object));
    return reinterpret_cast<HGDIOBJ>(value);
}

HGDIOBJ addStock(std::shared_ptr<GdiObject> object) {
    object->stock = true;
    return addObject(std::move(object));
}

// The pointer is borrowed from the table and lasts only until the entry is erased, so it must not
// be kept past the lock.
GdiObject* gdiObject(HGDIOBJ handle) {
    auto& objects = table().objects;
    auto found = objects.find(reinterpret_cast<std::uintptr_t>(handle));
    return found == objects.end() ? nullptr : found->second.get();
}

// The cast also turns away live handles of another kind, so a brush passed as a DC gives null.
DcObject* dcOf(HDC dc) { return gdiObjectAs<DcObject>(asObject(dc)); }

// A window handle that find does not know still gets a DC, with the system font; targetOf then
// yields no target for it.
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
        // The mark must go before the DC does, or the bitmap would point at a destroyed DcObject
        // and stay barred from deletion and from other DCs.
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
        // The window's rectangle is reduced to its size and then moved to its place on the
        // top-level surface: 10,20 to 110,70 becomes 0,0 to 100,50, plus the origin.
        Region clip(
            offsetRect(RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top},
                       origin.x, origin.y));
        // A child's frame is also cut to its parent's client area.
        if (!isTopLevel(*w)) clip.intersect(clientArea(*find(w->parent)));
        return DrawTarget{top->surface.get(), origin, clip};
    }
    const POINT origin = clientOriginInTopLevel(*w);
    Region clip = clientClip(*w);
    if (dc.paint && w->insidePaint) {
        // The paint clip is in client coordinates while the surface clip is not, so a copy is
        // shifted. With the origin at 3,25, the area 0,0 to 10,10 becomes 3,25 to 13,35.
        Region paint = w->paintClip;
        paint.offset(origin.x, origin.y);
        clip.intersect(paint);
    }
    return DrawTarget{top->surface.get(), origin, clip};
}

FontInstance* fontOf(DcObject& dc) {
    auto* font = gdiObjectAs<FontObject>(dc.font);
    if (!font) return nullptr;
    // The resolved font is stored in the font object, so DCs sharing the handle share it. A failed
    // attempt leaves null and is repeated on the next call.
    if (!font->instance) font->instance = resolveFont(font->logFont);
    return font->instance.get();
}

}  // namespace platform::gui

using namespace platform::gui;

extern "C" {

HDC CreateCompatibleDC(HDC dc) {
    auto lock = lockState();
    // Null is accepted, but any other value must name a DC. Nothing is copied from that DC.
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
    // Window DCs are refused here; they are removed through deleteDc.
    if (!d || !d->memory) return fail(ERROR_INVALID_HANDLE);
    deleteDc(dc);
    return TRUE;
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
            // A bitmap fits only a memory DC, and one that is not stock only one DC at a time.
            // Selecting it again into the DC that holds it is allowed.
            if (!d->memory || (bitmap->selectedInto && bitmap->selectedInto != d)) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return nullptr;
            }
            previous = d->bitmap;
            // The old mark is cleared before the new one is set. When the same bitmap is selected
            // again, the reverse order would leave it unmarked.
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
    // Stock objects report success but stay, since their handles are shared.
    if (o->stock) return TRUE;
    // A selected bitmap cannot go until another takes its place or its DC is deleted.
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
        // A null buffer asks for the size needed. A buffer that is too small gets 0 and no partial
        // copy.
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

}  // extern "C"

// GDI objects behind HDC, HBITMAP, HBRUSH and HFONT handles, and where a DC draws. Handles are
// numbers looked up in a table, so a stale or foreign handle is refused, never followed. The
// window manager's lock guards the table and every surface.
#pragma once

#include <memory>
#include <optional>

#include "fonts.h"
#include "surface.h"
#include "window_manager.h"

namespace platform::gui {

struct DcObject;

struct GdiObject {
    virtual ~GdiObject() = default;
    virtual DWORD type() const = 0;  // OBJ_BITMAP, OBJ_BRUSH, OBJ_FONT, OBJ_DC or OBJ_MEMDC
    bool stock = false;
};

struct BitmapObject : GdiObject {
    DWORD type() const override { return OBJ_BITMAP; }
    std::shared_ptr<Surface> surface;
    bool dibSection = false;
    const DcObject* selectedInto = nullptr;
};

struct BrushObject : GdiObject {
    DWORD type() const override { return OBJ_BRUSH; }
    Rgb color{0, 0, 0};
    bool hollow = false;
};

struct FontObject : GdiObject {
    DWORD type() const override { return OBJ_FONT; }
    LOGFONTW logFont{};
    std::shared_ptr<FontInstance> instance;  // resolved on first use
};

struct DcObject : GdiObject {
    DWORD type() const override { return memory ? OBJ_MEMDC : OBJ_DC; }
    bool memory = false;
    HWND window = nullptr;     // window DCs; null for the desktop
    bool wholeWindow = false;  // GetWindowDC: the frame and caption too
    bool paint = false;        // BeginPaint: clipped to the update region
    HGDIOBJ bitmap = nullptr;  // memory DCs
    HGDIOBJ font = nullptr;
    HGDIOBJ brush = nullptr;
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF backColor = RGB(255, 255, 255);
    int backMode = OPAQUE;
};

HGDIOBJ addObject(std::shared_ptr<GdiObject> object);
// Adds an object that DeleteObject leaves in place (stock objects, system colour brushes).
HGDIOBJ addStock(std::shared_ptr<GdiObject> object);
GdiObject* gdiObject(HGDIOBJ handle);
template <typename T>
T* gdiObjectAs(HGDIOBJ handle) {
    return dynamic_cast<T*>(gdiObject(handle));
}
template <typename H>
HGDIOBJ asObject(H handle) {
    return reinterpret_cast<HGDIOBJ>(handle);
}
DcObject* dcOf(HDC dc);

// A new DC drawing into `window` (null: the desktop).
HDC createWindowDc(HWND window, bool wholeWindow, bool paint);
void deleteDc(HDC dc);

// Where a DC draws: the surface, the surface position of the DC's point 0, 0, and the pixels
// the DC may change (surface coordinates). Empty when the DC's window is gone.
struct DrawTarget {
    Surface* surface;
    POINT origin;
    Region clip;
};
std::optional<DrawTarget> targetOf(const DcObject& dc);

// The font a DC draws with, resolved; null when no font can be loaded.
FontInstance* fontOf(DcObject& dc);
Rgb systemColor(int index);

}  // namespace platform::gui

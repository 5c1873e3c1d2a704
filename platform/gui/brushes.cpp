// Solid brushes, the system colours with their brushes, and FillRect.
#include <map>

#include "gdi_objects.h"

namespace platform::gui {
namespace {

HGDIOBJ solidBrush(Rgb color) {
    auto brush = std::make_shared<BrushObject>();
    brush->color = color;
    return addObject(brush);
}

// One stock brush per system colour, made on first use; guarded by the window manager's lock.
std::map<int, HGDIOBJ>& systemBrushes() {
    static auto* brushes = new std::map<int, HGDIOBJ>;
    return *brushes;
}

BOOL fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

}  // namespace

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

HBRUSH CreateSolidBrush(COLORREF color) {
    auto lock = lockState();
    return reinterpret_cast<HBRUSH>(solidBrush(rgbOf(color)));
}

HBRUSH GetSysColorBrush(int index) {
    auto lock = lockState();
    auto found = systemBrushes().find(index);
    if (found != systemBrushes().end()) return reinterpret_cast<HBRUSH>(found->second);
    auto brush = std::make_shared<BrushObject>();
    brush->color = systemColor(index);
    HGDIOBJ handle = addStock(brush);
    systemBrushes()[index] = handle;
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

}  // extern "C"

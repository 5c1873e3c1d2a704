// The drawing attributes a DC keeps: background mode and colour, text colour.
#include <utility>

#include "gdi_objects.h"

namespace platform::gui {
namespace {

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
}  // namespace platform::gui

using namespace platform::gui;

extern "C" {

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

}  // extern "C"

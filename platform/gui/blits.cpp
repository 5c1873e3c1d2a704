// Block copies between DCs (BitBlt, StretchBlt with SRCCOPY only) and single pixels.
#include "gdi_objects.h"

using namespace platform::gui;

namespace {

BOOL fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

}  // namespace

extern "C" {

// Turns both rectangles into surface coordinates and leaves the scaling to copyPixels. Only the
// target's clip region is applied; the source's plays no part.
BOOL StretchBlt(HDC to, int x, int y, int width, int height, HDC from, int fromX, int fromY,
                int fromWidth, int fromHeight, DWORD rop) {
    auto lock = lockState();
    DcObject* target = dcOf(to);
    DcObject* source = dcOf(from);
    if (!target || !source) return fail(ERROR_INVALID_HANDLE);
    if (rop != SRCCOPY || width < 0 || height < 0 || fromWidth < 0 || fromHeight < 0)
        return fail(ERROR_INVALID_PARAMETER);
    // Comes after the checks, so an empty copy with a bad handle or another rop still fails.
    if (width == 0 || height == 0 || fromWidth == 0 || fromHeight == 0) return TRUE;
    auto t = targetOf(*target);
    auto s = targetOf(*source);
    if (!t || !s) return fail(ERROR_INVALID_HANDLE);
    const RECT toRect = offsetRect(RECT{x, y, x + width, y + height}, t->origin.x, t->origin.y);
    const RECT fromRect = offsetRect(RECT{fromX, fromY, fromX + fromWidth, fromY + fromHeight},
                                     s->origin.x, s->origin.y);
    // Compares surfaces, not DCs, because two DCs can draw on the same one. Copying a row one
    // pixel to the right in place, from left to right, would read pixels it had just overwritten.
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

// Equal sizes on both sides make the stretch a plain copy. The state lock is taken inside
// StretchBlt.
BOOL BitBlt(HDC to, int x, int y, int width, int height, HDC from, int fromX, int fromY,
            DWORD rop) {
    return StretchBlt(to, x, y, width, height, from, fromX, fromY, width, height, rop);
}

COLORREF GetPixel(HDC dc, int x, int y) {
    auto lock = lockState();
    DcObject* d = dcOf(dc);
    auto t = d ? targetOf(*d) : std::nullopt;
    if (!t) return CLR_INVALID;
    // With an origin of 20, an x of 5 is column 25 of the surface.
    const LONG sx = x + t->origin.x, sy = y + t->origin.y;
    // The surface's bounds are tested besides the clip, so get receives only coordinates that
    // exist.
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
    // Read back because the surface may hold fewer colors than were asked for: a 5-6-5 surface has
    // 32 levels of red, so the result can differ from color.
    return colorRefOf(t->surface->get(sx, sy));
}

}  // extern "C"

// Update regions and paint DCs. BeginPaint hands out a DC clipped to what was invalid (and,
// as for every window DC, to the window without its visible children), asks the window to
// erase its background when the invalidation asked for it, and leaves the window valid.
#include "gdi_objects.h"
#include "window_manager.h"

using namespace platform::gui;

extern "C" {

BOOL InvalidateRect(HWND window, LPCRECT rect, BOOL erase) {
    auto lock = lockState();
    if (!window) {
        // A null window means every top-level window with its whole tree; the rectangle and the
        // erase flag are not used then.
        for (HWND handle : state().zOrder) invalidateTree(*find(handle));
        return TRUE;
    }
    Window* w = find(window);
    if (!w) return FALSE;
    invalidate(*w, rect, erase != FALSE);
    return TRUE;
}

BOOL ValidateRect(HWND window, LPCRECT rect) {
    auto lock = lockState();
    Window* w = find(window);
    if (!w) return FALSE;
    if (rect)
        w->update.subtract(*rect);
    else
        w->update.clear();
    // A pending erase is dropped only once nothing is left to paint; after a partial validation
    // the rest still needs its background.
    if (w->update.empty()) w->erasePending = false;
    return TRUE;
}

BOOL GetUpdateRect(HWND window, LPRECT rect, BOOL) {
    auto lock = lockState();
    Window* w = find(window);
    if (!w) return FALSE;
    // The bounding box may cover valid pixels between separate invalid parts. Asking does not
    // validate anything.
    if (rect) *rect = w->update.bounds();
    return w->update.empty() ? FALSE : TRUE;
}

BOOL UpdateWindow(HWND window) {
    std::vector<HWND> toPaint;
    {
        auto lock = lockState();
        Window* w = find(window);
        if (!w) return FALSE;
        std::vector<HWND> order{window};
        // The list grows while it is walked, giving a breadth-first order with parents before
        // children. A window that is not shown is skipped along with its descendants.
        for (std::size_t i = 0; i < order.size(); ++i) {
            Window* at = find(order[i]);
            if (!isShown(*at)) continue;
            if (!at->update.empty()) toPaint.push_back(order[i]);
            for (HWND child : at->children) order.push_back(child);
        }
        drawNonClientAreas(*w->queue);
    }
    // Sent after the lock is released, since SendMessageW takes it. A window destroyed by an
    // earlier handler no longer resolves, and the send returns 0.
    for (HWND handle : toPaint) SendMessageW(handle, WM_PAINT, 0, 0);
    return TRUE;
}

HDC BeginPaint(HWND window, LPPAINTSTRUCT paint) {
    if (!paint) return nullptr;
    HDC dc = nullptr;
    bool erase = false;
    {
        auto lock = lockState();
        Window* w = find(window);
        if (!w) return nullptr;
        erase = w->erasePending;
        w->erasePending = false;
        // The update region moves to the paint clip before any drawing, so an area invalidated
        // while the window paints collects in the emptied region and leads to another WM_PAINT.
        w->paintClip = w->update;
        w->update.clear();
        w->insidePaint = true;
        dc = createWindowDc(window, false, true);
        *paint = PAINTSTRUCT{dc, FALSE, w->paintClip.bounds(), FALSE, FALSE, {}};
    }
    // A nonzero reply means the background was erased, so fErase is TRUE only when the painter
    // still has to do it.
    if (erase)
        paint->fErase =
            SendMessageW(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
    return dc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT* paint) {
    auto lock = lockState();
    if (Window* w = find(window)) {
        w->insidePaint = false;
        w->paintClip.clear();
    }
    // The DC is freed even if the window was destroyed during painting.
    if (paint) deleteDc(paint->hdc);
    return TRUE;
}

HDC GetDC(HWND window) {
    auto lock = lockState();
    if (window && !find(window)) return nullptr;
    return createWindowDc(window, false, false);
}

HDC GetWindowDC(HWND window) {
    auto lock = lockState();
    if (window && !find(window)) return nullptr;
    return createWindowDc(window, window != nullptr, false);
}

int ReleaseDC(HWND, HDC dc) {
    auto lock = lockState();
    DcObject* d = dcOf(dc);
    // Memory DCs are not released here; they are left untouched and 0 is returned.
    if (!d || d->memory) return 0;
    deleteDc(dc);
    return 1;
}

}  // extern "C"

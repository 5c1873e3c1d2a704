// Window classes, creation and destruction, enabling and visibility, placement and the
// relations between windows (parent, owner, dialog items).
#include <algorithm>
#include <string>

#include "window_manager.h"

using namespace platform::gui;

namespace {

// Implements the window calls on the shared table of windows. Calls take the lock, resolve the
// handle with find, then read or change the record. The mutex is not recursive and window
// procedures may call back in, so the lock is released before any message goes out, and a window
// needed afterwards is looked up again by handle. Creation enters the window in the tables before
// WM_CREATE, while destruction sends WM_DESTROY before taking it out. Changes in place or
// visibility mark the affected areas for repainting.
BOOL fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

constexpr DWORD kInvalidWindowHandle = 1400;
constexpr DWORD kClassAlreadyExists = 1410;
constexpr DWORD kCannotFindClass = 1407;

// Class names match without regard to case, so "Button" and "BUTTON" share one key; null becomes
// the empty key.
std::u16string classKey(LPCWSTR name) { return lowerCase(name ? name : u""); }

// Marks the part of the parent that a child covers. It reads the child's current rectangle and
// WS_VISIBLE, so call it before moving, hiding or forgetting the child. Without a parent it does
// nothing.
void invalidateUnder(Window& child) {
    if (!child.parent || !(child.style & WS_VISIBLE)) return;
    Window* parent = find(child.parent);
    invalidate(*parent, &child.rect, true);
}

}  // namespace

namespace platform::gui {

// Works in two locked stretches with WM_CREATE between them. The result is null when the class or
// parent is not found, when the procedure answers -1, or when the window was destroyed during
// WM_CREATE.
HWND createWindow(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                  int width, int height, HWND parent, int id, HINSTANCE instance,
                  LPVOID createParam, bool isDialog, DLGPROC dialogProcedure) {
    HWND handle = nullptr;
    WNDPROC procedure = nullptr;
    {
        auto lock = lockState();
        State& s = state();
        auto cls = s.classes.find(classKey(className));
        if (!className || cls == s.classes.end()) {
            SetLastError(kCannotFindClass);
            return nullptr;
        }
        Window* parentWindow = parent ? find(parent) : nullptr;
        // A parent that is given must exist, and a WS_CHILD window must have one; only other
        // windows may pass null.
        if ((parent && !parentWindow) || ((style & WS_CHILD) && !parentWindow)) {
            SetLastError(kInvalidWindowHandle);
            return nullptr;
        }
        auto w = std::make_shared<Window>();
        handle = reinterpret_cast<HWND>(s.nextHandle);
        s.nextHandle += 0x10;
        w->handle = handle;
        w->windowClass = cls->second;
        // The local copy lets WM_CREATE be sent after the lock is released.
        w->procedure = procedure = cls->second->procedure;
        w->instance = instance;
        w->style = style;
        w->exStyle = exStyle;
        w->text = windowName ? windowName : u"";
        // Negative sizes count as zero: x = 10 with width = -5 gives left = right = 10. The
        // surface below is still at least 1 by 1.
        w->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
        // Ties the window to the creating thread, which DestroyWindow later insists on.
        w->queue = currentQueue();
        w->isDialog = isDialog;
        w->dialogProcedure = dialogProcedure;
        s.windows[handle] = w;
        if (style & WS_CHILD) {
            w->parent = parent;
            w->id = id;
            parentWindow->children.push_back(handle);
        } else {
            // The owner is always a top-level window: passing a button inside a dialog makes the
            // dialog the owner. Topmost is then inherited from that owner.
            w->owner = parentWindow ? topLevelOf(parentWindow)->handle : nullptr;
            w->topmost = (exStyle & WS_EX_TOPMOST) || (w->owner && find(w->owner)->topmost);
            w->surface = std::make_unique<Surface>(std::max(width, 1), std::max(height, 1),
                                                   kFormat565, false);
            w->surface->fill(w->surface->bounds(), Region(w->surface->bounds()),
                             Rgb{212, 208, 200});
            placeInZOrder(*w, HWND_TOP);
        }
    }
    if (!isDialog) {
        // The initialisers follow the field order of CREATESTRUCTW, which has height before width
        // and y before x.
        CREATESTRUCTW create{
            createParam, instance,  nullptr, parent, height, width, y, x, static_cast<LONG>(style),
            windowName,  className, exStyle};
        if (procedure(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
            DestroyWindow(handle);
            return nullptr;
        }
    }
    auto lock = lockState();
    // The procedure may have destroyed the window or changed its visibility, so both are read
    // afresh from the table.
    Window* w = find(handle);
    if (w && (w->style & WS_VISIBLE)) invalidateTree(*w);
    return w ? handle : nullptr;
}

}  // namespace platform::gui

extern "C" {

// Copies what it needs from the caller's structure. Zero means failure, including a name already
// registered in another case.
ATOM RegisterClassW(const WNDCLASSW* windowClass) {
    if (!windowClass || !windowClass->lpszClassName || !windowClass->lpfnWndProc)
        return static_cast<ATOM>(fail(ERROR_INVALID_PARAMETER));
    auto lock = lockState();
    State& s = state();
    const std::u16string key = classKey(windowClass->lpszClassName);
    if (s.classes.count(key)) return static_cast<ATOM>(fail(kClassAlreadyExists));
    s.classes[key] = std::make_shared<WindowClass>(
        WindowClass{windowClass->lpszClassName, windowClass->lpfnWndProc, windowClass->hInstance,
                    windowClass->hbrBackground});
    return static_cast<ATOM>(0xC000 + s.classes.size());
}

// Existing windows keep working, since each holds a shared reference to its class and its own copy
// of the procedure.
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
    auto lock = lockState();
    return state().classes.erase(classKey(className)) ? TRUE : fail(kCannotFindClass);
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menuOrId, HINSTANCE instance,
                     LPVOID createParam) {
    // The menu argument carries a child's id as a number; createWindow stores it only for WS_CHILD
    // windows.
    return createWindow(exStyle, className, windowName, style, x, y, width, height, parent,
                        static_cast<int>(reinterpret_cast<std::intptr_t>(menuOrId)), instance,
                        createParam, false, nullptr);
}

// Gathers handles under the lock, destroys owned windows first, sends WM_DESTROY from parents down
// to children, and only then removes the records, so handlers can still reach their windows.
BOOL DestroyWindow(HWND window) {
    std::vector<HWND> order;  // the window, then its descendants, parents first
    std::vector<HWND> owned;
    {
        auto lock = lockState();
        Window* w = find(window);
        if (!w) return fail(kInvalidWindowHandle);
        if (w->queue->thread != std::this_thread::get_id()) return fail(ERROR_ACCESS_DENIED);
        for (auto& [handle, other] : state().windows)
            if (other->owner == window) owned.push_back(handle);
        order.push_back(window);
        // The list grows while it is walked, hence the index instead of iterators. A with children
        // B and C, and D inside B, gives A, B, C, D.
        for (std::size_t i = 0; i < order.size(); ++i)
            for (HWND child : find(order[i])->children) order.push_back(child);
    }
    for (HWND handle : owned) DestroyWindow(handle);
    for (HWND handle : order) SendMessageW(handle, WM_DESTROY, 0, 0);
    HFONT ownedFont = nullptr;
    {
        auto lock = lockState();
        // A WM_DESTROY handler may already have removed the window. The font handle is saved and
        // the parent invalidated first, because forget drops the record both come from.
        if (Window* w = find(window)) {
            ownedFont = w->ownedFont;
            invalidateUnder(*w);
            forget(window);
        }
    }
    if (ownedFont) DeleteObject(reinterpret_cast<HGDIOBJ>(ownedFont));
    return TRUE;
}

BOOL IsWindow(HWND window) {
    auto lock = lockState();
    return find(window) != nullptr;
}

BOOL IsWindowVisible(HWND window) {
    auto lock = lockState();
    Window* w = find(window);
    return w && isShown(*w);
}

// Looks at the window's own flag only; a disabled parent does not count.
BOOL IsWindowEnabled(HWND window) {
    auto lock = lockState();
    Window* w = find(window);
    return w && !(w->style & WS_DISABLED);
}

// Returns whether the window was disabled before, not whether the call succeeded.
BOOL EnableWindow(HWND window, BOOL enable) {
    auto lock = lockState();
    Window* w = find(window);
    if (!w) return FALSE;
    const BOOL wasDisabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
    if (enable)
        w->style &= ~WS_DISABLED;
    else
        w->style |= WS_DISABLED;
    if (!enable && state().focus) {
        // Walks up from the focused window, so focus is dropped when the disabled window holds it
        // or contains the window that does.
        for (Window* at = find(state().focus); at; at = at->parent ? find(at->parent) : nullptr)
            if (at == w) state().focus = nullptr;
    }
    return wasDisabled;
}

// Every command except SW_HIDE shows the window. The result is the earlier state of its own
// WS_VISIBLE bit, whatever its ancestors are.
BOOL ShowWindow(HWND window, int command) {
    auto lock = lockState();
    Window* w = find(window);
    if (!w) return FALSE;
    const BOOL wasVisible = (w->style & WS_VISIBLE) ? TRUE : FALSE;
    w->showPending = false;
    if (command == SW_HIDE) {
        // Must precede clearing WS_VISIBLE, or invalidateUnder would return without marking
        // anything.
        if (wasVisible) invalidateUnder(*w);
        w->style &= ~WS_VISIBLE;
        return wasVisible;
    }
    w->style |= WS_VISIBLE;
    if (!wasVisible) invalidateTree(*w);
    return wasVisible;
}

// Works out the new rectangle, applies it, then handles showing and hiding, and sends WM_SIZE
// last, without the lock. The z-order argument affects top-level windows only.
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
    bool resized = false;
    RECT client{};
    {
        auto lock = lockState();
        Window* w = find(window);
        if (!w) return fail(kInvalidWindowHandle);
        RECT next = w->rect;
        if (!(flags & SWP_NOMOVE)) next = offsetRect(next, x - next.left, y - next.top);
        if (!(flags & SWP_NOSIZE)) {
            next.right = next.left + std::max(width, 0);
            next.bottom = next.top + std::max(height, 0);
        }
        // Moving {10,10,60,30} to x = 20 at the same size gives {20,10,70,30}: moved but not
        // resized, so no WM_SIZE follows.
        resized = (next.right - next.left != w->rect.right - w->rect.left) ||
                  (next.bottom - next.top != w->rect.bottom - w->rect.top);
        const bool moved = next.left != w->rect.left || next.top != w->rect.top;
        if (isTopLevel(*w)) {
            if (!(flags & SWP_NOZORDER)) placeInZOrder(*w, insertAfter);
            w->rect = next;
            if (resized) {
                // The surface must match the window's size. Replacing it loses the drawn pixels,
                // so the whole tree is invalidated; a mere move keeps the surface.
                w->surface = std::make_unique<Surface>(std::max<LONG>(next.right - next.left, 1),
                                                       std::max<LONG>(next.bottom - next.top, 1),
                                                       kFormat565, false);
                w->surface->fill(w->surface->bounds(), Region(w->surface->bounds()),
                                 Rgb{212, 208, 200});
                invalidateTree(*w);
            }
        } else if (resized || moved) {
            // The old place is marked before the rectangle changes, the new one afterwards through
            // the child's own tree.
            invalidateUnder(*w);
            w->rect = next;
            if (w->style & WS_VISIBLE) invalidateTree(*w);
        }
        if (flags & SWP_SHOWWINDOW && !(w->style & WS_VISIBLE)) {
            w->style |= WS_VISIBLE;
            w->showPending = false;
            invalidateTree(*w);
        }
        if (flags & SWP_HIDEWINDOW && (w->style & WS_VISIBLE)) {
            invalidateUnder(*w);
            w->style &= ~WS_VISIBLE;
        }
        client = clientRect(*w);
    }
    // Width goes in the low word and height in the high word: a 100 by 50 client area gives
    // 0x00320064.
    if (resized) SendMessageW(window, WM_SIZE, 0, MAKELPARAM(client.right, client.bottom));
    return TRUE;
}

// The repaint argument is ignored, and SWP_NOZORDER keeps the null insertAfter from being used.
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL) {
    return SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER);
}

BOOL GetWindowRect(HWND window, LPRECT rect) {
    auto lock = lockState();
    Window* w = find(window);
    if (!w || !rect) return fail(kInvalidWindowHandle);
    *rect = windowRectOnScreen(*w);
    return TRUE;
}

BOOL GetClientRect(HWND window, LPRECT rect) {
    auto lock = lockState();
    Window* w = find(window);
    if (!w || !rect) return fail(kInvalidWindowHandle);
    *rect = clientRect(*w);
    return TRUE;
}

BOOL ClientToScreen(HWND window, LPPOINT point) {
    auto lock = lockState();
    Window* w = find(window);
    if (!w || !point) return FALSE;
    // With the client origin at (30,50) on screen, (5,5) becomes (35,55); ScreenToClient subtracts
    // the same origin.
    const POINT origin = clientOriginOnScreen(*w);
    point->x += origin.x;
    point->y += origin.y;
    return TRUE;
}

BOOL ScreenToClient(HWND window, LPPOINT point) {
    auto lock = lockState();
    Window* w = find(window);
    if (!w || !point) return FALSE;
    const POINT origin = clientOriginOnScreen(*w);
    point->x -= origin.x;
    point->y -= origin.y;
    return TRUE;
}

HWND GetParent(HWND window) {
    auto lock = lockState();
    Window* w = find(window);
    if (!w) return nullptr;
    // A top-level window has no parent and reports its owner, which may be null.
    return w->parent ? w->parent : w->owner;
}

HWND GetDlgItem(HWND dialog, int id) {
    auto lock = lockState();
    Window* w = find(dialog);
    if (!w) return nullptr;
    // Searches direct children only, bottom first, so the lowest one wins when ids repeat.
    for (HWND child : w->children)
        if (find(child)->id == id) return child;
    return nullptr;
}

int GetDlgCtrlID(HWND window) {
    auto lock = lockState();
    Window* w = find(window);
    // Zero can mean a missing window as well as one without an id, such as a top-level window from
    // createWindow.
    return w ? w->id : 0;
}

}  // extern "C"

// Window classes, creation and destruction, placement, visibility, text, focus and capture,
// window data, icons, rectangle helpers and system metrics.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <cstring>
#include <map>

#include "platform/text.h"
#include "window_manager.h"

using namespace platform::gui;

namespace {

BOOL fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

constexpr DWORD kInvalidWindowHandle = 1400;
constexpr DWORD kClassAlreadyExists = 1410;
constexpr DWORD kCannotFindClass = 1407;
constexpr DWORD kInvalidIndex = 1413;

std::u16string classKey(LPCWSTR name) { return lowerCase(name ? name : u""); }

// Sends `message` to a window of this thread or posts it to another thread's window.
void notifyWindow(HWND window, UINT message, WPARAM wParam) {
    if (!window) return;
    std::thread::id owner;
    {
        auto lock = lockState();
        Window* w = find(window);
        if (!w) return;
        owner = w->queue->thread;
    }
    if (owner == std::this_thread::get_id())
        SendMessageW(window, message, wParam, 0);
    else
        PostMessageW(window, message, wParam, 0);
}

void invalidateUnder(Window& child) {
    if (!child.parent || !(child.style & WS_VISIBLE)) return;
    Window* parent = find(child.parent);
    invalidate(*parent, &child.rect, true);
}

}  // namespace

namespace platform::gui {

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
        if ((parent && !parentWindow) || ((style & WS_CHILD) && !parentWindow)) {
            SetLastError(kInvalidWindowHandle);
            return nullptr;
        }
        auto w = std::make_shared<Window>();
        handle = reinterpret_cast<HWND>(s.nextHandle);
        s.nextHandle += 0x10;
        w->handle = handle;
        w->windowClass = cls->second;
        w->procedure = procedure = cls->second->procedure;
        w->instance = instance;
        w->style = style;
        w->exStyle = exStyle;
        w->text = windowName ? windowName : u"";
        w->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
        w->queue = currentQueue();
        w->isDialog = isDialog;
        w->dialogProcedure = dialogProcedure;
        s.windows[handle] = w;
        if (style & WS_CHILD) {
            w->parent = parent;
            w->id = id;
            parentWindow->children.push_back(handle);
        } else {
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
        CREATESTRUCTW create{
            createParam, instance,  nullptr, parent, height, width, y, x, static_cast<LONG>(style),
            windowName,  className, exStyle};
        if (procedure(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
            DestroyWindow(handle);
            return nullptr;
        }
    }
    auto lock = lockState();
    Window* w = find(handle);
    if (w && (w->style & WS_VISIBLE)) invalidateTree(*w);
    return w ? handle : nullptr;
}

}  // namespace platform::gui

extern "C" {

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

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
    auto lock = lockState();
    return state().classes.erase(classKey(className)) ? TRUE : fail(kCannotFindClass);
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menuOrId, HINSTANCE instance,
                     LPVOID createParam) {
    return createWindow(exStyle, className, windowName, style, x, y, width, height, parent,
                        static_cast<int>(reinterpret_cast<std::intptr_t>(menuOrId)), instance,
                        createParam, false, nullptr);
}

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
        for (std::size_t i = 0; i < order.size(); ++i)
            for (HWND child : find(order[i])->children) order.push_back(child);
    }
    for (HWND handle : owned) DestroyWindow(handle);
    for (HWND handle : order) SendMessageW(handle, WM_DESTROY, 0, 0);
    HFONT ownedFont = nullptr;
    {
        auto lock = lockState();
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

BOOL IsWindowEnabled(HWND window) {
    auto lock = lockState();
    Window* w = find(window);
    return w && !(w->style & WS_DISABLED);
}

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
        for (Window* at = find(state().focus); at; at = at->parent ? find(at->parent) : nullptr)
            if (at == w) state().focus = nullptr;
    }
    return wasDisabled;
}

BOOL ShowWindow(HWND window, int command) {
    auto lock = lockState();
    Window* w = find(window);
    if (!w) return FALSE;
    const BOOL wasVisible = (w->style & WS_VISIBLE) ? TRUE : FALSE;
    w->showPending = false;
    if (command == SW_HIDE) {
        if (wasVisible) invalidateUnder(*w);
        w->style &= ~WS_VISIBLE;
        return wasVisible;
    }
    w->style |= WS_VISIBLE;
    if (!wasVisible) invalidateTree(*w);
    return wasVisible;
}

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
        resized = (next.right - next.left != w->rect.right - w->rect.left) ||
                  (next.bottom - next.top != w->rect.bottom - w->rect.top);
        const bool moved = next.left != w->rect.left || next.top != w->rect.top;
        if (isTopLevel(*w)) {
            if (!(flags & SWP_NOZORDER)) placeInZOrder(*w, insertAfter);
            w->rect = next;
            if (resized) {
                w->surface = std::make_unique<Surface>(std::max<LONG>(next.right - next.left, 1),
                                                       std::max<LONG>(next.bottom - next.top, 1),
                                                       kFormat565, false);
                w->surface->fill(w->surface->bounds(), Region(w->surface->bounds()),
                                 Rgb{212, 208, 200});
                invalidateTree(*w);
            }
        } else if (resized || moved) {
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
    if (resized) SendMessageW(window, WM_SIZE, 0, MAKELPARAM(client.right, client.bottom));
    return TRUE;
}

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
    return w->parent ? w->parent : w->owner;
}

HWND GetDlgItem(HWND dialog, int id) {
    auto lock = lockState();
    Window* w = find(dialog);
    if (!w) return nullptr;
    for (HWND child : w->children)
        if (find(child)->id == id) return child;
    return nullptr;
}

int GetDlgCtrlID(HWND window) {
    auto lock = lockState();
    Window* w = find(window);
    return w ? w->id : 0;
}

LONG_PTR GetWindowLongPtrW(HWND window, int index) {
    auto lock = lockState();
    Window* w = find(window);
    if (!w) return fail(kInvalidWindowHandle);
    switch (index) {
        case GWLP_WNDPROC:
            return reinterpret_cast<LONG_PTR>(w->procedure);
        case GWLP_HINSTANCE:
            return reinterpret_cast<LONG_PTR>(w->instance);
        case GWLP_ID:
            return w->id;
        case GWL_STYLE:
            return static_cast<LONG_PTR>(w->style);
        case GWL_EXSTYLE:
            return static_cast<LONG_PTR>(w->exStyle);
        case GWLP_USERDATA:
            return w->userData;
        default:
            break;
    }
    if (w->isDialog) {
        switch (index) {
            case DWLP_MSGRESULT:
                return w->messageResult;
            case DWLP_DLGPROC:
                return reinterpret_cast<LONG_PTR>(w->dialogProcedure);
            case DWLP_USER:
                return w->dialogUser;
            default:
                break;
        }
    }
    return fail(kInvalidIndex);
}

LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
    auto lock = lockState();
    Window* w = find(window);
    if (!w) return fail(kInvalidWindowHandle);
    auto swap = [&](auto& field, auto next) {
        const LONG_PTR previous = static_cast<LONG_PTR>(reinterpret_cast<std::intptr_t>(field));
        field = next;
        return previous;
    };
    switch (index) {
        case GWLP_WNDPROC:
            if (!value) return fail(ERROR_INVALID_PARAMETER);
            return swap(w->procedure, reinterpret_cast<WNDPROC>(value));
        case GWLP_ID: {
            const LONG_PTR previous = w->id;
            w->id = static_cast<int>(value);
            return previous;
        }
        case GWL_STYLE: {
            const LONG_PTR previous = static_cast<LONG_PTR>(w->style);
            w->style = static_cast<DWORD>(value);
            return previous;
        }
        case GWL_EXSTYLE: {
            // WS_EX_TOPMOST tells the window's band, which only SetWindowPos changes.
            const LONG_PTR previous = static_cast<LONG_PTR>(w->exStyle);
            w->exStyle =
                (static_cast<DWORD>(value) & ~WS_EX_TOPMOST) | (w->exStyle & WS_EX_TOPMOST);
            return previous;
        }
        case GWLP_USERDATA:
            std::swap(w->userData, value);
            return value;
        default:
            break;
    }
    if (w->isDialog) {
        switch (index) {
            case DWLP_MSGRESULT:
                std::swap(w->messageResult, value);
                return value;
            case DWLP_DLGPROC:
                return swap(w->dialogProcedure, reinterpret_cast<DLGPROC>(value));
            case DWLP_USER:
                std::swap(w->dialogUser, value);
                return value;
            default:
                break;
        }
    }
    return fail(kInvalidIndex);
}

LRESULT CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wParam,
                        LPARAM lParam) {
    return procedure ? procedure(window, message, wParam, lParam) : 0;
}

BOOL SetWindowTextW(HWND window, LPCWSTR text) {
    if (!IsWindow(window)) return fail(kInvalidWindowHandle);
    return SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : u"")) ? TRUE
                                                                                            : FALSE;
}

int GetWindowTextW(HWND window, LPWSTR buffer, int capacity) {
    if (!buffer || capacity <= 0 || !IsWindow(window)) return 0;
    buffer[0] = u'\0';
    return static_cast<int>(SendMessageW(window, WM_GETTEXT, static_cast<WPARAM>(capacity),
                                         reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthW(HWND window) {
    if (!IsWindow(window)) return 0;
    return static_cast<int>(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0));
}

HWND SetFocus(HWND window) {
    HWND previous = nullptr;
    {
        auto lock = lockState();
        if (window && !find(window)) {
            SetLastError(kInvalidWindowHandle);
            return nullptr;
        }
        previous = state().focus;
        if (previous == window) return previous;
        state().focus = window;
    }
    notifyWindow(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window));
    notifyWindow(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous));
    return previous;
}

HWND GetFocus() {
    auto lock = lockState();
    return state().focus;
}

HWND GetActiveWindow() {
    auto lock = lockState();
    Window* w = activeWindow();
    return w ? w->handle : nullptr;
}

HWND SetActiveWindow(HWND window) {
    auto lock = lockState();
    Window* previous = activeWindow();
    Window* w = find(window);
    if (!w || !isTopLevel(*w)) return nullptr;
    placeInZOrder(*w, HWND_TOP);
    return previous ? previous->handle : nullptr;
}

BOOL SetForegroundWindow(HWND window) { return SetActiveWindow(window) || IsWindow(window); }

HWND GetForegroundWindow() { return GetActiveWindow(); }

HWND SetCapture(HWND window) {
    auto lock = lockState();
    HWND previous = state().capture;
    if (find(window)) state().capture = window;
    return previous;
}

BOOL ReleaseCapture() {
    auto lock = lockState();
    state().capture = nullptr;
    return TRUE;
}

HWND GetCapture() {
    auto lock = lockState();
    return state().capture;
}

int GetSystemMetrics(int index) {
    auto lock = lockState();
    switch (index) {
        case SM_CXSCREEN:
            return state().screenWidth;
        case SM_CYSCREEN:
            return state().screenHeight;
        case SM_CYCAPTION:
            return kCaptionHeight;
        case SM_CXBORDER:
        case SM_CYBORDER:
            return kFrameWidth;
        default:
            return 0;
    }
}

HICON LoadIconW(HINSTANCE instance, LPCWSTR name) {
    static std::mutex mutex;
    static std::map<std::pair<HINSTANCE, std::u16string>, HICON>* icons =
        new std::map<std::pair<HINSTANCE, std::u16string>, HICON>;
    if (!name) return nullptr;
    if (!FindResourceW(instance, name, RT_GROUP_ICON) && !FindResourceW(instance, name, RT_ICON))
        return nullptr;
    const std::u16string key =
        IS_INTRESOURCE(name)
            ? u"#" + platform::toUtf16(std::to_string(reinterpret_cast<ULONG_PTR>(name)))
            : lowerCase(name);
    std::lock_guard lock(mutex);
    HICON& icon = (*icons)[{instance, key}];
    if (!icon) icon = reinterpret_cast<HICON>(0x7000 + 4 * icons->size());
    return icon;
}

BOOL DestroyIcon(HICON icon) { return icon ? TRUE : FALSE; }

BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom) {
    if (!rect) return FALSE;
    *rect = RECT{left, top, right, bottom};
    return TRUE;
}

BOOL SetRectEmpty(LPRECT rect) { return SetRect(rect, 0, 0, 0, 0); }

BOOL IsRectEmpty(const RECT* rect) { return !rect || rectEmpty(*rect); }

BOOL PtInRect(const RECT* rect, POINT point) {
    return rect && point.x >= rect->left && point.x < rect->right && point.y >= rect->top &&
           point.y < rect->bottom;
}

BOOL OffsetRect(LPRECT rect, int dx, int dy) {
    if (!rect) return FALSE;
    *rect = offsetRect(*rect, dx, dy);
    return TRUE;
}

BOOL InflateRect(LPRECT rect, int dx, int dy) {
    if (!rect) return FALSE;
    *rect = RECT{rect->left - dx, rect->top - dy, rect->right + dx, rect->bottom + dy};
    return TRUE;
}

BOOL IntersectRect(LPRECT result, const RECT* a, const RECT* b) {
    if (!result || !a || !b) return FALSE;
    *result = intersection(*a, *b);
    return !rectEmpty(*result);
}

BOOL UnionRect(LPRECT result, const RECT* a, const RECT* b) {
    if (!result || !a || !b) return FALSE;
    if (rectEmpty(*a))
        *result = *b;
    else if (rectEmpty(*b))
        *result = *a;
    else
        *result = RECT{std::min(a->left, b->left), std::min(a->top, b->top),
                       std::max(a->right, b->right), std::max(a->bottom, b->bottom)};
    return !rectEmpty(*result);
}

BOOL EqualRect(const RECT* a, const RECT* b) {
    return a && b && a->left == b->left && a->top == b->top && a->right == b->right &&
           a->bottom == b->bottom;
}

BOOL CopyRect(LPRECT to, const RECT* from) {
    if (!to || !from) return FALSE;
    *to = *from;
    return TRUE;
}

int MulDiv(int number, int numerator, int denominator) {
    if (denominator == 0) return -1;
    const long long product = static_cast<long long>(number) * numerator;
    const bool negative = (product < 0) != (denominator < 0);
    const long long divisor = std::llabs(denominator);
    const long long magnitude = (std::llabs(product) + divisor / 2) / divisor;
    return static_cast<int>(negative ? -magnitude : magnitude);
}

}  // extern "C"

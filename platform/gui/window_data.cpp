// Per-window data (GetWindowLongPtrW and SetWindowLongPtrW, dialog words included), window
// procedures called directly, window text, and the focus, active window and capture.
#include <thread>
#include <utility>

#include "window_manager.h"

using namespace platform::gui;

namespace {

// Reads and writes the fields of a window under the state lock, and moves text and focus changes
// through messages. Functions that send messages do so without holding the lock, because a window
// procedure may call back into functions here that take it. The active window is not stored: it
// follows from the z-order, so activating a window means moving it up. Failures that have an error
// code go through fail(), whose FALSE reaches the caller as 0.
BOOL fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

constexpr DWORD kInvalidWindowHandle = 1400;
constexpr DWORD kInvalidIndex = 1413;

// Sends `message` to a window of this thread or posts it to another thread's window.
void notifyWindow(HWND window, UINT message, WPARAM wParam) {
    // SetFocus passes null when no window had or gets the focus.
    if (!window) return;
    std::thread::id owner;
    {
        // The lock covers just the lookup of the owning thread and is released before the message
        // goes out.
        auto lock = lockState();
        Window* w = find(window);
        if (!w) return;
        owner = w->queue->thread;
    }
    // Posting spares the caller from waiting until the other thread handles its messages.
    if (owner == std::this_thread::get_id())
        SendMessageW(window, message, wParam, 0);
    else
        PostMessageW(window, message, wParam, 0);
}

}  // namespace

extern "C" {

// A stored 0 and a failure both come back as 0; the failure is told apart by the last error, which
// success leaves as it was.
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
    // The dialog indexes count for dialogs alone; on other windows they end as an invalid index.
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
    // Handles the procedure fields, whose pointers must be turned into integers to be returned.
    auto swap = [&](auto& field, auto next) {
        const LONG_PTR previous = static_cast<LONG_PTR>(reinterpret_cast<std::intptr_t>(field));
        field = next;
        return previous;
    };
    switch (index) {
        case GWLP_WNDPROC:
            // A window procedure may not be null, whereas a dialog procedure may be set to null
            // below.
            if (!value) return fail(ERROR_INVALID_PARAMETER);
            return swap(w->procedure, reinterpret_cast<WNDPROC>(value));
        case GWLP_ID: {
            const LONG_PTR previous = w->id;
            w->id = static_cast<int>(value);
            return previous;
        }
        case GWL_STYLE: {
            const LONG_PTR previous = static_cast<LONG_PTR>(w->style);
            // Just the stored word changes. Nothing is invalidated or announced here, even when
            // WS_VISIBLE or the frame bits differ.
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
            // The swap leaves the old value in the parameter, which is then returned.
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
    // GWLP_HINSTANCE also ends here, since it can be read but not replaced.
    return fail(kInvalidIndex);
}

LRESULT CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wParam,
                        LPARAM lParam) {
    // Runs the procedure directly on the calling thread, without queue or lock; a null procedure
    // gives 0.
    return procedure ? procedure(window, message, wParam, lParam) : 0;
}

BOOL SetWindowTextW(HWND window, LPCWSTR text) {
    if (!IsWindow(window)) return fail(kInvalidWindowHandle);
    // Null text is sent as an empty string, so the window procedure receives a valid pointer.
    return SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : u"")) ? TRUE
                                                                                            : FALSE;
}

int GetWindowTextW(HWND window, LPWSTR buffer, int capacity) {
    if (!buffer || capacity <= 0 || !IsWindow(window)) return 0;
    // Leaves a valid empty string in the buffer in case the window procedure writes nothing.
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
        // Null is allowed and takes the focus away from every window; an unknown handle changes
        // nothing.
        if (window && !find(window)) {
            SetLastError(kInvalidWindowHandle);
            return nullptr;
        }
        previous = state().focus;
        if (previous == window) return previous;
        // The focus moves before the messages go out, so a handler that calls GetFocus already
        // sees the new window.
        state().focus = window;
    }
    // The losing window is told first, and each message names the other window in wParam.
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

// Moves the window to the top of its band without sending messages. Null means either that the
// window was refused or that none was active before.
HWND SetActiveWindow(HWND window) {
    auto lock = lockState();
    Window* previous = activeWindow();
    Window* w = find(window);
    if (!w || !isTopLevel(*w)) return nullptr;
    placeInZOrder(*w, HWND_TOP);
    return previous ? previous->handle : nullptr;
}

// SetActiveWindow may return null although it succeeded, so in that case the result depends on
// whether the window exists.
BOOL SetForegroundWindow(HWND window) { return SetActiveWindow(window) || IsWindow(window); }

HWND GetForegroundWindow() { return GetActiveWindow(); }

HWND SetCapture(HWND window) {
    auto lock = lockState();
    HWND previous = state().capture;
    // An unknown or null handle leaves the capture where it is; ReleaseCapture is the call that
    // clears it.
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

}  // extern "C"

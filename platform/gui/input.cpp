// Host input: stylus, keys and text are turned into the messages the device would queue for
// the window they reach, and waitIdle watches the queues of every user-interface thread and the
// program's other threads.
#include <chrono>
#include <thread>

#include "platform/input.h"
#include "platform/program_threads.h"
#include "window_manager.h"

namespace platform::gui {
namespace {

// Each input method takes the state lock, picks a window and appends messages to that window's
// queue, then notifies the queue. A stylus press decides where the later moves and the release go:
// to the caption's OK button through captionPress, or to the window in stylusTarget, with a window
// holding the capture coming before the latter. waitIdle posts nothing; it polls the same state
// until the other threads have nothing left to do.
void post(Window& w, UINT message, WPARAM wParam, LPARAM lParam, POINT screen) {
    w.queue->posted.push_back(MSG{w.handle, message, wParam, lParam, messageTime(), screen});
    notify(*w.queue);
}

// The point is taken relative to the client corner: with the origin at 10,40, the screen point
// 15,60 becomes 5,20. Under capture the result can be negative, and each half keeps its low 16
// bits.
LPARAM clientPoint(const Window& w, POINT screen) {
    const POINT origin = clientOriginOnScreen(w);
    return MAKELPARAM(screen.x - origin.x, screen.y - origin.y);
}

// The z-order is walked from its end, where the topmost window is. Disabled windows are returned
// too, so they shield what lies beneath them, and callers check for WS_DISABLED.
Window* topLevelAt(POINT p) {
    auto& z = state().zOrder;
    for (auto it = z.rbegin(); it != z.rend(); ++it) {
        Window* w = find(*it);
        if (w && (w->style & WS_VISIBLE) && p.x >= w->rect.left && p.x < w->rect.right &&
            p.y >= w->rect.top && p.y < w->rect.bottom)
            return w;
    }
    return nullptr;
}

// The deepest visible, enabled child of `w` under the screen point, or `w` itself.
Window* deepestAt(Window* w, POINT p) {
    // Later children lie on top and are tried first. A hidden or disabled child is passed over, so
    // the point goes to a sibling beneath it or to the parent.
    for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
        Window* c = find(*it);
        if (!c || !(c->style & WS_VISIBLE) || (c->style & WS_DISABLED)) continue;
        const RECT r = windowRectOnScreen(*c);
        if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom)
            return deepestAt(c, p);
    }
    return w;
}

bool insideCaptionOk(const Window& w, POINT p) {
    const RECT ok = captionOkRect(w);
    const LONG x = p.x - w.rect.left, y = p.y - w.rect.top;
    return x >= ok.left && x < ok.right && y >= ok.top && y < ok.bottom;
}

bool insideClient(const Window& w, POINT p) {
    const POINT origin = clientOriginOnScreen(w);
    const RECT client = clientRect(w);
    return p.x >= origin.x && p.x < origin.x + client.right && p.y >= origin.y &&
           p.y < origin.y + client.bottom;
}

// The focus window counts only when the active window is itself or one of its ancestors; otherwise
// keys go to the active window.
Window* keyboardTarget() {
    Window* active = activeWindow();
    if (!active) return nullptr;
    for (Window* at = find(state().focus); at; at = at->parent ? find(at->parent) : nullptr)
        if (at == active) return find(state().focus);
    return active;
}

// A shown window still waiting for a frame redraw or a repaint means its thread has work to do,
// even with an empty queue.
bool windowsOfQueueSettled(const ThreadQueue& queue) {
    for (auto& [handle, w] : state().windows)
        if (w->queue.get() == &queue && isShown(*w) && (w->nonClientDirty || !w->update.empty()))
            return false;
    return true;
}

}  // namespace
}  // namespace platform::gui

namespace platform {

using namespace gui;

void Input::stylusDown(int x, int y) {
    auto lock = lockState();
    State& s = state();
    const POINT p{x, y};
    // Clearing the old target first means that a press which reaches no window leaves the
    // following moves and release without one.
    s.stylusTarget = nullptr;
    // The capturing window gets the press wherever it lands, even outside its own area.
    if (Window* captured = find(s.capture)) {
        s.stylusTarget = captured->handle;
        post(*captured, WM_LBUTTONDOWN, MK_LBUTTON, clientPoint(*captured, p), p);
        return;
    }
    Window* top = topLevelAt(p);
    if (!top || (top->style & WS_DISABLED)) return;
    // A press on the OK button queues no mouse message; it is drawn pressed and remembered until
    // the release.
    if (insideCaptionOk(*top, p)) {
        top->captionOkPressed = true;
        top->nonClientDirty = true;
        s.captionPress = top->handle;
        notify(*top->queue);
        return;
    }
    // A press on the frame or the rest of the caption ends here.
    if (!insideClient(*top, p)) return;
    Window* target = deepestAt(top, p);
    s.stylusTarget = target->handle;
    post(*target, WM_LBUTTONDOWN, MK_LBUTTON, clientPoint(*target, p), p);
}

void Input::stylusMove(int x, int y) {
    auto lock = lockState();
    State& s = state();
    const POINT p{x, y};
    if (Window* pressed = find(s.captionPress)) {
        const bool inside = insideCaptionOk(*pressed, p);
        // The button is redrawn only when the stylus crosses its edge, not on each move.
        if (inside != pressed->captionOkPressed) {
            pressed->captionOkPressed = inside;
            pressed->nonClientDirty = true;
            notify(*pressed->queue);
        }
        return;
    }
    Window* target = find(s.capture);
    if (!target) target = find(s.stylusTarget);
    if (target) post(*target, WM_MOUSEMOVE, MK_LBUTTON, clientPoint(*target, p), p);
}

void Input::stylusUp(int x, int y) {
    auto lock = lockState();
    State& s = state();
    const POINT p{x, y};
    if (Window* pressed = find(s.captionPress)) {
        s.captionPress = nullptr;
        pressed->captionOkPressed = false;
        pressed->nonClientDirty = true;
        // The command follows only if the stylus is lifted over the button, so sliding off it
        // cancels the press.
        if (insideCaptionOk(*pressed, p))
            post(*pressed, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0, p);
        notify(*pressed->queue);
        return;
    }
    Window* target = find(s.capture);
    if (!target) target = find(s.stylusTarget);
    s.stylusTarget = nullptr;
    if (target) post(*target, WM_LBUTTONUP, 0, clientPoint(*target, p), p);
}

void Input::turnWheel(int x, int y, int notches) {
    auto lock = lockState();
    const POINT p{x, y};
    Window* top = topLevelAt(p);
    if (notches == 0 || !top || (top->style & WS_DISABLED) || !insideClient(*top, p)) return;
    Window* target = deepestAt(top, p);
    // The distance is signed but travels in an unsigned word: one notch back is -120, sent as
    // 0xFF88.
    const auto delta = static_cast<WORD>(static_cast<short>(notches * WHEEL_DELTA));
    // Unlike the button messages, the wheel message carries screen coordinates.
    post(*target, WM_MOUSEWHEEL, MAKEWPARAM(0, delta), MAKELPARAM(x, y), p);
}

void Input::pressKey(UINT virtualKey, bool shift) {
    auto lock = lockState();
    if (Window* target = keyboardTarget()) {
        // Shift goes down before the key and comes up after it, so the key's own messages fall
        // between the two.
        if (shift) post(*target, WM_KEYDOWN, VK_SHIFT, 1, POINT{0, 0});
        post(*target, WM_KEYDOWN, virtualKey, 1, POINT{0, 0});
        post(*target, WM_KEYUP, virtualKey, 1, POINT{0, 0});
        if (shift) post(*target, WM_KEYUP, VK_SHIFT, 1, POINT{0, 0});
    }
}

bool Input::typeText(std::u16string_view text) {
    auto lock = lockState();
    Window* target = keyboardTarget();
    // Characters need a window with the focus. When keyboardTarget falls back to an active window
    // without it, nothing is posted.
    if (!target || target->handle != state().focus) return false;
    // Each UTF-16 unit is its own message, so a character outside the basic plane arrives as two.
    for (char16_t c : text) post(*target, WM_CHAR, c, 1, POINT{0, 0});
    return true;
}

bool Input::waitIdle(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const auto caller = std::this_thread::get_id();
    while (true) {
        {
            auto lock = lockState();
            bool idle = true;
            for (auto& [thread, queue] : state().queues) {
                // The calling thread is busy here and not waiting for messages, so counting its
                // queue would keep the result from ever being idle.
                if (thread == caller) continue;
                if (!queue->waitingForMessages || !queue->sent.empty() || !queue->posted.empty() ||
                    queue->quitPosted || !windowsOfQueueSettled(*queue)) {
                    idle = false;
                    break;
                }
            }
            // A program thread outside a wait without a time limit runs, unless it is the
            // queue's wait it is in (checked above).
            for (const std::thread::id thread : ProgramThreads::runningOutsideWaits())
                if (thread != caller && state().queues.count(thread) == 0) idle = false;
            if (idle) return true;
        }
        // The deadline is checked after the state, so a timeout of 0 still looks once.
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // The lock was released with the block above, so the watched threads can go on working
        // during the sleep.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace platform

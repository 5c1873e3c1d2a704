// Shared state of the window manager: lookup, per-thread queues, geometry, z-order, update
// regions and the drawing of frames and captions. A thread's queue lives as long as the thread;
// when the thread ends, its windows go with it and senders waiting on it get 0.
#include "window_manager.h"

#include <algorithm>

#include "fonts.h"
#include "screen_changes.h"

namespace platform::gui {

// Keeps windows, z-order and thread queues in one State built on first use and guarded by one
// mutex. Apart from lockState() and the clean-up at thread end, the functions here do not take the
// lock but expect the caller to hold it. Windows refer to each other by handle, resolved through
// find(), and children draw into their top-level window's surface, so most geometry is in that
// surface's coordinates. invalidate() records what to repaint and wakes the owning thread, whose
// queue is then matched by windowNeedingPaint() and drawNonClientAreas(). forget() removes a
// window with everything that hangs on it.
State& state() {
    // The initialiser runs once even if several threads come first together. It works on `s`
    // directly, because calling state() from inside would enter the unfinished initialisation
    // again. The object is never deleted, so threads that end late can still use it.
    static State* instance = [] {
        auto* s = new State;
        s->desktop = std::make_unique<Surface>(s->screenWidth, s->screenHeight, kFormat565, false);
        s->desktop->fill(s->desktop->bounds(), Region(s->desktop->bounds()), kDesktopColor);
        registerBuiltInClasses(*s);
        loadFontLibrary();
        return s;
    }();
    return *instance;
}

// The mutex is not recursive: a thread that holds the lock must not call this again.
std::unique_lock<std::mutex> lockState() { return std::unique_lock(state().mutex); }

// The pointer is borrowed from the map and should be used just while the lock is held, since
// forget() may destroy the window.
Window* find(HWND handle) {
    auto& windows = state().windows;
    auto found = windows.find(handle);
    return found == windows.end() ? nullptr : found->second.get();
}

namespace {

// Ends the thread's queue when the thread ends.
struct QueueOwner {
    std::shared_ptr<ThreadQueue> queue;
    ~QueueOwner() {
        // A thread that never asked for a queue has nothing to clean up.
        if (!queue) return;
        auto lock = lockState();
        State& s = state();
        // The handles are collected first because forget() erases from the map being walked.
        // Top-level windows are enough, as forget() takes the children along.
        std::vector<HWND> owned;
        for (auto& [handle, window] : s.windows)
            if (window->queue == queue && isTopLevel(*window)) owned.push_back(handle);
        // An earlier pass may already have removed a window owned by the one before; forget()
        // ignores unknown handles.
        for (HWND handle : owned) forget(handle);
        // Marks each unanswered message as done before waking its sender, which would otherwise
        // keep waiting for a thread that is gone.
        for (auto& sent : queue->sent) {
            sent->done = true;
            notify(*sent->sender);
        }
        queue->sent.clear();
        // Others may still hold the shared pointer, so the flag tells them that no thread serves
        // this queue any more.
        queue->alive = false;
        s.queues.erase(queue->thread);
        if (!owned.empty()) announceScreenChange();
    }
};

// Its destructor runs as the thread ends, which is what triggers the clean-up.
thread_local QueueOwner queueOwner;

}  // namespace

// The first call on a thread creates and registers its queue, which writes to the shared map and
// so needs the state lock. Later calls return the same queue.
std::shared_ptr<ThreadQueue> currentQueue() {
    if (!queueOwner.queue) {
        queueOwner.queue = std::make_shared<ThreadQueue>();
        queueOwner.queue->thread = std::this_thread::get_id();
        state().queues[queueOwner.queue->thread] = queueOwner.queue;
    }
    return queueOwner.queue;
}

void notify(ThreadQueue& queue) { queue.wake.notify_all(); }

bool isTopLevel(const Window& w) { return w.parent == nullptr; }

Window* topLevelOf(Window* w) {
    while (w && w->parent) w = find(w->parent);
    return w;
}

// One hidden ancestor is enough to hide a window whose own WS_VISIBLE bit is set.
bool isShown(const Window& w) {
    const Window* at = &w;
    while (at) {
        if (!(at->style & WS_VISIBLE)) return false;
        at = at->parent ? find(at->parent) : nullptr;
    }
    return true;
}

std::u16string lowerCase(std::u16string_view text) {
    std::u16string out(text);
    // Letters outside A to Z stay as they are, so the result does not depend on a locale.
    for (char16_t& c : out)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return out;
}

POINT clientOffset(const Window& w) {
    POINT p{0, 0};
    if (w.style & WS_BORDER || w.exStyle & WS_EX_CLIENTEDGE) p = POINT{kFrameWidth, kFrameWidth};
    // WS_CAPTION is made of two bits, one of them WS_BORDER, so the whole mask must match. A plain
    // border would otherwise count as a caption.
    if ((w.style & WS_CAPTION) == WS_CAPTION) p.y += kCaptionHeight;
    return p;
}

RECT clientRect(const Window& w) {
    const POINT offset = clientOffset(w);
    const bool framed = offset.x > 0;
    const LONG width = w.rect.right - w.rect.left - (framed ? 2 * kFrameWidth : 0);
    // offset.y already holds the top frame and the caption, so just the bottom frame is left to
    // take off.
    const LONG height = w.rect.bottom - w.rect.top - offset.y - (framed ? kFrameWidth : 0);
    // A window smaller than its frame gets an empty client area, not one with negative sizes.
    return RECT{0, 0, std::max<LONG>(width, 0), std::max<LONG>(height, 0)};
}

// Climbs to the top-level window by turns with clientOriginInTopLevel(), adding each parent's
// client origin. The parent must still be in the map; forget() ensures this by removing children
// before their parent.
POINT windowOriginInTopLevel(const Window& w) {
    if (isTopLevel(w)) return POINT{0, 0};
    const Window* parent = find(w.parent);
    const POINT base = clientOriginInTopLevel(*parent);
    return POINT{base.x + w.rect.left, base.y + w.rect.top};
}

POINT clientOriginInTopLevel(const Window& w) {
    const POINT origin = windowOriginInTopLevel(w);
    const POINT offset = clientOffset(w);
    return POINT{origin.x + offset.x, origin.y + offset.y};
}

POINT clientOriginOnScreen(const Window& w) {
    // The cast merely suits topLevelOf()'s parameter; the window is not changed.
    const Window* top = topLevelOf(const_cast<Window*>(&w));
    const POINT inTop = clientOriginInTopLevel(w);
    return POINT{top->rect.left + inTop.x, top->rect.top + inTop.y};
}

RECT windowRectOnScreen(const Window& w) {
    const Window* top = topLevelOf(const_cast<Window*>(&w));
    const POINT origin = windowOriginInTopLevel(w);
    return offsetRect(RECT{0, 0, w.rect.right - w.rect.left, w.rect.bottom - w.rect.top},
                      top->rect.left + origin.x, top->rect.top + origin.y);
}

Region clientArea(const Window& w) {
    const POINT origin = clientOriginInTopLevel(w);
    Region area(offsetRect(clientRect(w), origin.x, origin.y));
    // Each ancestor's client area cuts the region further, so a child that sticks out of its
    // parent cannot draw over the parent's frame or beyond it.
    for (const Window* at = w.parent ? find(w.parent) : nullptr; at;
         at = at->parent ? find(at->parent) : nullptr) {
        const POINT o = clientOriginInTopLevel(*at);
        area.intersect(offsetRect(clientRect(*at), o.x, o.y));
    }
    return area;
}

Region clientClip(const Window& w) {
    // Visible children are taken out so that painting the parent does not wipe them. Overlapping
    // siblings are not taken out.
    Region clip = clientArea(w);
    for (HWND child : w.children) {
        const Window* c = find(child);
        if (!c || !(c->style & WS_VISIBLE)) continue;
        const POINT o = windowOriginInTopLevel(*c);
        clip.subtract(offsetRect(
            RECT{0, 0, c->rect.right - c->rect.left, c->rect.bottom - c->rect.top}, o.x, o.y));
    }
    return clip;
}

RECT captionOkRect(const Window& w) {
    // The empty rectangle stands for no button; drawFrame() tests for it with rectEmpty().
    if (!(w.exStyle & WS_EX_CAPTIONOKBTN) || (w.style & WS_CAPTION) != WS_CAPTION)
        return RECT{0, 0, 0, 0};
    const LONG right = w.rect.right - w.rect.left - kFrameWidth;
    // Relative to the window's own corner, frame included, and two pixels short of the caption's
    // top, bottom and right edges.
    return RECT{right - kCaptionOkWidth, kFrameWidth + 2, right - 2,
                kFrameWidth + kCaptionHeight - 2};
}

void removeFromZOrder(HWND handle) {
    auto& z = state().zOrder;
    z.erase(std::remove(z.begin(), z.end(), handle), z.end());
}

void placeInZOrder(Window& w, HWND insertAfter) {
    auto& z = state().zOrder;
    // Taking the handle out first keeps it from being listed twice.
    removeFromZOrder(w.handle);
    if (insertAfter == HWND_TOPMOST) w.topmost = true;
    if (insertAfter == HWND_NOTOPMOST) w.topmost = false;
    // The style bit mirrors `topmost`, and SetWindowLongPtrW preserves it for this reason.
    if (w.topmost)
        w.exStyle |= WS_EX_TOPMOST;
    else
        w.exStyle &= ~WS_EX_TOPMOST;
    if (insertAfter == HWND_BOTTOM) {
        z.insert(z.begin(), w.handle);
        return;
    }
    // The top of the window's band: topmost windows lie above all others.
    auto at = z.end();
    // With A and B below a topmost T, an ordinary C goes in front of T, giving A, B, C, T. The
    // lookup is not checked for null, so each handle in the z-order must belong to a known window;
    // forget() removes it there before erasing the window.
    if (!w.topmost) at = std::find_if(z.begin(), z.end(), [](HWND h) { return find(h)->topmost; });
    z.insert(at, w.handle);
}

void invalidate(Window& w, const RECT* r, bool erase) {
    const RECT client = clientRect(w);
    // The rectangle is in client coordinates and null means the whole client area. It adds to what
    // is already waiting, and a later call without `erase` does not cancel an erase asked for
    // before.
    w.update.add(r ? intersection(*r, client) : client);
    if (erase) w.erasePending = true;
    notify(*w.queue);
}

// Frames are marked as well as client areas, down through all descendants, hidden ones included.
void invalidateTree(Window& w) {
    invalidate(w, nullptr, true);
    w.nonClientDirty = true;
    for (HWND child : w.children)
        if (Window* c = find(child)) invalidateTree(*c);
}

namespace {

// Tests a window before its children, so a parent is painted before what lies on it. A hidden
// window ends the search of its whole branch, while one of another thread is passed over but its
// children are still searched.
Window* firstNeedingPaint(Window& w, const ThreadQueue& queue) {
    if (!(w.style & WS_VISIBLE)) return nullptr;
    if (w.queue.get() == &queue && !w.update.empty()) return &w;
    for (HWND child : w.children)
        if (Window* c = find(child))
            if (Window* found = firstNeedingPaint(*c, queue)) return found;
    return nullptr;
}

void drawFrame(Window& w, Surface& surface, const Region& all) {
    const POINT origin = windowOriginInTopLevel(w);
    const RECT outer = offsetRect(
        RECT{0, 0, w.rect.right - w.rect.left, w.rect.bottom - w.rect.top}, origin.x, origin.y);
    const POINT offset = clientOffset(w);
    if (offset.x > 0) {
        Region frame(outer);
        // Taking out the rectangle one pixel further in leaves a ring one pixel wide, so filling
        // `outer` through it draws just the outline.
        frame.subtract(RECT{outer.left + 1, outer.top + 1, outer.right - 1, outer.bottom - 1});
        frame.intersect(all);
        surface.fill(outer, frame, Rgb{0, 0, 0});
    }
    if ((w.style & WS_CAPTION) != WS_CAPTION) return;
    const RECT bar{outer.left + kFrameWidth, outer.top + kFrameWidth, outer.right - kFrameWidth,
                   outer.top + kFrameWidth + kCaptionHeight};
    Region barClip(bar);
    barClip.intersect(all);
    surface.fill(bar, barClip, Rgb{0x10, 0x30, 0x80});
    LOGFONTW logFont = systemLogFont();
    logFont.lfWeight = FW_BOLD;
    auto font = resolveFont(logFont);
    const RECT ok = offsetRect(captionOkRect(w), origin.x, origin.y);
    Region textClip = barClip;
    // A long title stops two pixels before the OK button instead of running under it.
    if (!rectEmpty(ok)) textClip.subtract(RECT{ok.left - 2, bar.top, bar.right, bar.bottom});
    if (font) {
        const int top = bar.top + (kCaptionHeight - font->metrics().height) / 2;
        font->draw(surface, textClip, bar.left + 4, top, w.text, Rgb{255, 255, 255});
    }
    if (rectEmpty(ok)) return;
    // A pressed button swaps the two colours.
    const Rgb face = w.captionOkPressed ? Rgb{255, 255, 255} : Rgb{0x10, 0x30, 0x80};
    const Rgb ink = w.captionOkPressed ? Rgb{0x10, 0x30, 0x80} : Rgb{255, 255, 255};
    // The white fill shows around the face, which is one pixel smaller on each side, and so
    // becomes the button's border.
    surface.fill(ok, barClip, Rgb{255, 255, 255});
    surface.fill(RECT{ok.left + 1, ok.top + 1, ok.right - 1, ok.bottom - 1}, barClip, face);
    if (font) {
        const int width = font->textWidth(u"OK");
        const int top = ok.top + (ok.bottom - ok.top - font->metrics().height) / 2;
        font->draw(surface, barClip, ok.left + (ok.right - ok.left - width) / 2, top, u"OK", ink);
    }
}

void drawNonClientTree(Window& w, const ThreadQueue& queue) {
    if (!(w.style & WS_VISIBLE)) return;
    // Each thread draws the frames of its own windows. The mark on another thread's window stays
    // set until that thread comes by.
    if (w.queue.get() == &queue && w.nonClientDirty) {
        Window* top = topLevelOf(&w);
        // A top-level frame may use the whole surface, while a child's frame is held inside the
        // client area of its parent and thus of all its ancestors.
        const Region all =
            isTopLevel(w) ? Region(top->surface->bounds()) : clientArea(*find(w.parent));
        drawFrame(w, *top->surface, all);
        w.nonClientDirty = false;
    }
    for (HWND child : w.children)
        if (Window* c = find(child)) drawNonClientTree(*c, queue);
}

}  // namespace

Window* windowNeedingPaint(const ThreadQueue& queue) {
    // Walks from the top of the z-order down, so the uppermost window with something to paint
    // comes first.
    for (auto it = state().zOrder.rbegin(); it != state().zOrder.rend(); ++it)
        if (Window* w = find(*it))
            if (Window* found = firstNeedingPaint(*w, queue)) return found;
    return nullptr;
}

void drawNonClientAreas(const ThreadQueue& queue) {
    for (HWND handle : state().zOrder)
        if (Window* w = find(handle)) drawNonClientTree(*w, queue);
}

// Hidden and disabled windows are passed over, so the active window may lie below the top one;
// null means that none qualifies.
Window* activeWindow() {
    auto& z = state().zOrder;
    for (auto it = z.rbegin(); it != z.rend(); ++it) {
        Window* w = find(*it);
        if (w && (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED)) return w;
    }
    return nullptr;
}

void forget(HWND handle) {
    State& s = state();
    auto found = s.windows.find(handle);
    if (found == s.windows.end()) return;
    // This reference keeps the window alive while the steps below use it, even after the map has
    // let go of it.
    std::shared_ptr<Window> w = found->second;
    // Works on a copy, because each child removes itself from w->children as it goes.
    for (HWND child : std::vector<HWND>(w->children)) forget(child);
    // Owned windows go too. They are collected before the first is removed, since the recursion
    // erases from the map.
    std::vector<HWND> owned;
    for (auto& [other, window] : s.windows)
        if (window->owner == handle) owned.push_back(other);
    for (HWND other : owned) forget(other);
    if (Window* parent = w->parent ? find(w->parent) : nullptr) {
        auto& siblings = parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), handle), siblings.end());
    }
    removeFromZOrder(handle);
    // What was posted to the window dies with it, as on the device.
    auto& posted = w->queue->posted;
    posted.erase(std::remove_if(posted.begin(), posted.end(),
                                [handle](const MSG& m) { return m.hwnd == handle; }),
                 posted.end());
    std::erase_if(w->queue->timers, [handle](const WindowTimer& t) { return t.window == handle; });
    // Clears the shared handles that point to this window, so input is not directed at a window
    // that is gone. No focus message is sent.
    for (HWND* h : {&s.focus, &s.capture, &s.stylusTarget, &s.captionPress})
        if (*h == handle) *h = nullptr;
    // Erased last, because the children forgotten above still look their parent up.
    s.windows.erase(handle);
}

}  // namespace platform::gui

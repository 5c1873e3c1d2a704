// Message queues: posting, sending within and across threads, retrieval with paint and quit
// messages, dispatch and the default window procedure.
//
// Retrieval serves messages sent from other threads first, then returns posted messages in
// order, then WM_QUIT, then WM_PAINT for a window of the thread that has an update region
// (parents before their children). A thread that waits for the reply to a message it sent
// serves messages sent to it meanwhile, so two threads sending to each other do not lock up.
#include <algorithm>
#include <chrono>

#include "gdi_objects.h"
#include "screen_changes.h"
#include "window_manager.h"

namespace platform::gui {

// Looks the procedure up under the state lock but calls it with the lock released, because a
// window procedure calls back into functions that take the same non-recursive mutex. A handle that
// no longer resolves gives 0, so callers may pass a window that was destroyed meanwhile.
LRESULT callProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC procedure = nullptr;
    {
        auto lock = lockState();
        Window* w = find(window);
        if (!w) return 0;
        procedure = w->procedure;
    }
    return procedure(window, message, wParam, lParam);
}

DWORD messageTime() {
    static const auto start = std::chrono::steady_clock::now();
    return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now() - start)
                                  .count());
}

}  // namespace platform::gui

using namespace platform::gui;

namespace {

// Serves every message sent to the calling thread; the lock is released around each call.
void serveSentMessages(std::unique_lock<std::mutex>& lock, ThreadQueue& queue) {
    while (!queue.sent.empty()) {
        std::shared_ptr<SentMessage> sent = queue.sent.front();
        // Taken off the queue before the lock is released: the procedure may itself send or
        // retrieve messages, which re-enters this function and would otherwise serve the same
        // message again.
        queue.sent.pop_front();
        lock.unlock();
        const LRESULT result =
            callProcedure(sent->window, sent->message, sent->wParam, sent->lParam);
        lock.lock();
        // The result is stored before the done flag, and both under the lock, since the sender in
        // SendMessageW returns the result as soon as it sees the flag.
        sent->result = result;
        sent->done = true;
        notify(*sent->sender);
    }
}

// Walks up the parent chain, so a window counts as within itself. A handle that find does not
// resolve gives false, which keeps messages without a window out of a filtered retrieval.
bool isWithin(HWND window, HWND ancestor) {
    for (Window* w = find(window); w; w = w->parent ? find(w->parent) : nullptr)
        if (w->handle == ancestor) return true;
    return false;
}

// The first timer of the queue that is due, for a window within `filter`; null when none is.
WindowTimer* dueTimer(ThreadQueue& queue, HWND filter) {
    const auto now = std::chrono::steady_clock::now();
    for (WindowTimer& timer : queue.timers)
        if (timer.due <= now && (!filter || isWithin(timer.window, filter))) return &timer;
    return nullptr;
}

// Needs at least one timer, since it reads the front element; retrieve checks for that before
// calling.
std::chrono::steady_clock::time_point nextDue(const ThreadQueue& queue) {
    auto next = queue.timers.front().due;
    for (const WindowTimer& timer : queue.timers) next = std::min(next, timer.due);
    return next;
}

// Shared core of GetMessageW and PeekMessageW. Returns TRUE with a message filled in, FALSE when
// there is none and the caller does not want to wait, and -1 when the filter window does not
// exist. The lock is held throughout except while sent messages are served and during the wait.
BOOL retrieve(LPMSG message, HWND filter, bool remove, bool wait) {
    auto lock = lockState();
    if (filter && !find(filter)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    std::shared_ptr<ThreadQueue> queue = currentQueue();
    // Each wake-up starts again from the top, so the order of the sources holds whatever caused
    // it, and a spurious wake-up does no harm.
    while (true) {
        serveSentMessages(lock, *queue);
        auto posted = std::find_if(queue->posted.begin(), queue->posted.end(), [&](const MSG& m) {
            return !filter || isWithin(m.hwnd, filter);
        });
        if (posted != queue->posted.end()) {
            *message = *posted;
            if (remove) {
                queue->posted.erase(posted);
                // The key table changes when a key message is removed, not when it is posted, so
                // GetKeyState matches the input the thread has processed so far. The copy in the
                // caller's message is read because the erase has invalidated the iterator.
                if (message->message == WM_KEYDOWN || message->message == WM_KEYUP)
                    queue->keysDown[message->wParam & 0xFF] = message->message == WM_KEYDOWN;
            }
            return TRUE;
        }
        // Quit is a flag rather than a queue entry, which is how it can come after every matching
        // posted message. The window filter does not hold it back.
        if (queue->quitPosted) {
            *message = MSG{nullptr, WM_QUIT,       static_cast<WPARAM>(queue->quitCode),
                           0,       messageTime(), POINT{0, 0}};
            if (remove) queue->quitPosted = false;
            return TRUE;
        }
        drawNonClientAreas(*queue);
        // Nothing is removed for WM_PAINT, whatever the caller asked: the message is made up again
        // on each retrieval until the update region is emptied, as BeginPaint or ValidateRect
        // does.
        if (Window* w = windowNeedingPaint(*queue); w && (!filter || isWithin(w->handle, filter))) {
            *message = MSG{w->handle, WM_PAINT, 0, 0, messageTime(), POINT{0, 0}};
            return TRUE;
        }
        // Timers come last, so a thread kept busy with posted messages or painting gets its ticks
        // late.
        if (WindowTimer* timer = dueTimer(*queue, filter)) {
            *message = MSG{timer->window, WM_TIMER, timer->id, 0, messageTime(), POINT{0, 0}};
            // The next tick counts from now, not from the missed due time, so late ticks do not
            // pile up. With an interval of 100 ms, a timer due at 1000 but retrieved at 1350 is
            // next due at 1450 and yields one message, not four.
            if (remove) timer->due = std::chrono::steady_clock::now() + timer->interval;
            return TRUE;
        }
        if (!wait) return FALSE;
        announceScreenChange();
        queue->waitingForMessages = true;
        // With timers present the sleep ends at the earliest due time; without them only a
        // notification ends it.
        if (queue->timers.empty())
            queue->wake.wait(lock);
        else
            queue->wake.wait_until(lock, nextDue(*queue));
        queue->waitingForMessages = false;
    }
}

}  // namespace

extern "C" {

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto lock = lockState();
    Window* w = find(window);
    if (!w) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // For a window of the calling thread the procedure runs directly, ahead of anything queued.
    // The lock must go first, as callProcedure takes it again.
    if (w->queue->thread == std::this_thread::get_id()) {
        lock.unlock();
        return callProcedure(window, message, wParam, lParam);
    }
    std::shared_ptr<ThreadQueue> own = currentQueue();
    // Holding the queue by shared pointer keeps it valid through the wait, when the window itself
    // may be destroyed.
    std::shared_ptr<ThreadQueue> target = w->queue;
    if (!target->alive) return 0;
    auto sent = std::make_shared<SentMessage>();
    *sent = SentMessage{window, message, wParam, lParam, 0, false, own};
    target->sent.push_back(sent);
    notify(*target);
    // The thread's own wake condition signals both a reply and a new incoming message, so each
    // wake-up checks for both.
    while (!sent->done) {
        if (!own->sent.empty()) {
            serveSentMessages(lock, *own);
            // Serving released the lock, so the reply may have arrived and its notification passed
            // already. The flag has to be tested again before waiting, or the thread could sleep
            // through it.
            continue;
        }
        own->wake.wait(lock);
    }
    return sent->result;
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto lock = lockState();
    std::shared_ptr<ThreadQueue> queue;
    if (!window) {
        // Without a window the message goes to the calling thread's own queue and is retrieved
        // with a null window, which DispatchMessageW ignores.
        queue = currentQueue();
    } else if (Window* w = find(window)) {
        queue = w->queue;
    } else {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    queue->posted.push_back(MSG{window, message, wParam, lParam, messageTime(), POINT{0, 0}});
    notify(*queue);
    return TRUE;
}

BOOL GetMessageW(LPMSG message, HWND window, UINT filterMin, UINT filterMax) {
    // Filtering by message range is not supported; a nonzero bound is refused rather than ignored.
    if (!message || filterMin || filterMax) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    const BOOL result = retrieve(message, window, true, true);
    if (result == -1) return -1;
    // Three results are possible: FALSE only for WM_QUIT, -1 for an error and TRUE otherwise. A
    // loop that tests just for nonzero goes on after an error.
    return message->message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessageW(LPMSG message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (!message || filterMin || filterMax) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The comparison turns the -1 of a bad filter window into FALSE. Unlike GetMessageW, a WM_QUIT
    // is reported here as TRUE.
    return retrieve(message, window, (removeFlags & PM_REMOVE) != 0, false) == TRUE;
}

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapseMs, void* procedure) {
    // Timers are delivered only as WM_TIMER messages, so a callback is refused.
    if (procedure) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return 0;
    }
    auto lock = lockState();
    Window* w = find(window);
    if (!w || id == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The timer belongs to the queue of the window's thread, which need not be the calling one.
    auto& timers = w->queue->timers;
    // Setting a timer again with the same window and id replaces it and restarts its interval.
    std::erase_if(timers, [&](const WindowTimer& t) { return t.window == window && t.id == id; });
    // An interval of 0 becomes 1 ms, so that a timer is not due again the moment it is
    // rescheduled.
    const std::chrono::milliseconds interval(std::max<UINT>(elapseMs, 1));
    timers.push_back({window, id, interval, std::chrono::steady_clock::now() + interval});
    // A thread already asleep in retrieve must wake to work out its deadline anew with this timer.
    notify(*w->queue);
    return id;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
    auto lock = lockState();
    Window* w = find(window);
    if (!w) return FALSE;
    // WM_TIMER is made up on retrieval and not queued, so removing the entry leaves no tick
    // behind. The result tells whether there was one.
    return std::erase_if(w->queue->timers, [&](const WindowTimer& t) {
               return t.window == window && t.id == id;
           }) > 0;
}

SHORT GetKeyState(int virtualKey) {
    auto lock = lockState();
    const bool down = currentQueue()->keysDown[static_cast<std::size_t>(virtualKey) & 0xFF];
    // The high bit, which makes the SHORT negative, means down. The low toggle bit is not
    // reported.
    return down ? static_cast<SHORT>(0x8000) : 0;
}

BOOL TranslateMessage(const MSG* message) {
    // Handles just the four keys below, whose virtual key codes equal their character codes
    // (VK_RETURN is 13, the carriage return), so wParam passes unchanged. The WM_CHAR goes to the
    // end of the queue, behind messages already posted.
    if (!message || message->message != WM_KEYDOWN) return FALSE;
    switch (message->wParam) {
        case VK_RETURN:
        case VK_ESCAPE:
        case VK_BACK:
        case VK_TAB:
            return PostMessageW(message->hwnd, WM_CHAR, message->wParam, message->lParam);
        default:
            return FALSE;
    }
}

LRESULT DispatchMessageW(const MSG* message) {
    if (!message || !message->hwnd) return 0;
    return callProcedure(message->hwnd, message->message, message->wParam, message->lParam);
}

void PostQuitMessage(int exitCode) {
    auto lock = lockState();
    std::shared_ptr<ThreadQueue> queue = currentQueue();
    // Calling this again before the quit is retrieved only replaces the exit code; one WM_QUIT
    // results.
    queue->quitPosted = true;
    queue->quitCode = exitCode;
    notify(*queue);
}

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SETTEXT: {
            auto lock = lockState();
            Window* w = find(window);
            if (!w) return FALSE;
            const auto* text = reinterpret_cast<LPCWSTR>(lParam);
            w->text = text ? text : u"";
            // WS_CAPTION covers more than one bit, so all of them are compared; a window with only
            // a border would pass a plain nonzero test. The title is redrawn later, when the
            // thread next draws its non-client areas.
            if ((w->style & WS_CAPTION) == WS_CAPTION) {
                w->nonClientDirty = true;
                notify(*w->queue);
            }
            return TRUE;
        }
        case WM_GETTEXT: {
            auto lock = lockState();
            Window* w = find(window);
            auto* buffer = reinterpret_cast<LPWSTR>(lParam);
            if (!w || !buffer || wParam == 0) return 0;
            // wParam counts the terminator. With wParam 5 and an eight-character title, four
            // characters and the terminator are written and 4 is returned.
            const std::size_t count = std::min<std::size_t>(w->text.size(), wParam - 1);
            std::copy_n(w->text.begin(), count, buffer);
            buffer[count] = u'\0';
            return static_cast<LRESULT>(count);
        }
        case WM_GETTEXTLENGTH: {
            auto lock = lockState();
            Window* w = find(window);
            return w ? static_cast<LRESULT>(w->text.size()) : 0;
        }
        case WM_PAINT: {
            PAINTSTRUCT paint;
            // The pair empties the update region even though nothing else is drawn; without it
            // retrieve would return WM_PAINT for this window over and over.
            if (BeginPaint(window, &paint)) EndPaint(window, &paint);
            return 0;
        }
        case WM_ERASEBKGND: {
            HBRUSH brush = nullptr;
            {
                auto lock = lockState();
                Window* w = find(window);
                if (!w) return 0;
                brush = w->windowClass->background;
            }
            // Returning 0 says that the background was not erased, which BeginPaint passes on as
            // fErase.
            if (!brush) return 0;
            RECT client;
            GetClientRect(window, &client);
            FillRect(reinterpret_cast<HDC>(wParam), &client, brush);
            return 1;
        }
        case WM_SETFONT: {
            auto lock = lockState();
            Window* w = find(window);
            if (!w) return 0;
            w->font = reinterpret_cast<HFONT>(wParam);
            if (lParam) invalidate(*w, nullptr, true);
            return 0;
        }
        case WM_GETFONT: {
            auto lock = lockState();
            Window* w = find(window);
            return w ? reinterpret_cast<LRESULT>(w->font) : 0;
        }
        case WM_SETICON:
        case WM_GETICON: {
            auto lock = lockState();
            Window* w = find(window);
            // wParam indexes the icon array, so anything above ICON_BIG is turned away before the
            // access.
            if (!w || wParam > ICON_BIG) return 0;
            HICON& slot = w->icons[wParam];
            // Read before the slot is overwritten: both messages return the icon held on entry.
            const auto previous = reinterpret_cast<LRESULT>(slot);
            if (message == WM_SETICON) slot = reinterpret_cast<HICON>(lParam);
            return previous;
        }
        case WM_CLOSE:
            DestroyWindow(window);
            return 0;
        default:
            return 0;
    }
}

}  // extern "C"

// The screen as the user sees it: the desktop with every visible top-level window laid over it
// from the bottom of the z-order to the top, its PNG snapshot (8-bit RGB, 5-6-5 channels
// widened by bit replication) and the listener told of changes.
#include <algorithm>
#include <mutex>

#include "platform/png_file.h"
#include "platform/screen.h"
#include "screen_changes.h"
#include "window_manager.h"

namespace platform {
namespace gui {
namespace {

// Lays surfaces into a plain array of 16-bit values under the state lock, and keeps one change
// callback behind a mutex of its own. pixels() does the composing; pixel() and savePng() work on
// the copy it returns and get the height from its length. A change of size swaps in a new desktop
// and calls the listener while the state lock is still held, so locks are taken in the order state
// first, listener slot second.
struct ChangeListenerSlot {
    std::mutex mutex;
    Screen::ChangeListener listener = nullptr;
    void* context = nullptr;
};

// The slot is never deleted, so a thread that ends while the process shuts down can still announce
// that its windows are gone.
ChangeListenerSlot& changeListener() {
    static ChangeListenerSlot* slot = new ChangeListenerSlot;
    return *slot;
}

}  // namespace

// The slot stays locked during the call, so no call to the old listener is running once
// setChangeListener() has returned. The listener must call neither setChangeListener() nor
// anything that takes the state lock, such as Screen::width(), because both mutexes may already be
// held.
void announceScreenChange() {
    ChangeListenerSlot& slot = changeListener();
    std::lock_guard lock(slot.mutex);
    if (slot.listener) slot.listener(slot.context);
}

}  // namespace gui

using namespace gui;

void Screen::setChangeListener(ChangeListener listener, void* context) {
    ChangeListenerSlot& slot = changeListener();
    std::lock_guard lock(slot.mutex);
    slot.listener = listener;
    slot.context = context;
}

bool Screen::setSize(int width, int height) {
    if (width < 1 || height < 1 || width > 4096 || height > 4096) return false;
    auto lock = lockState();
    State& s = state();
    s.screenWidth = width;
    s.screenHeight = height;
    // Windows keep their rectangles; pixels() clips whatever now lies outside the screen.
    s.desktop = std::make_unique<Surface>(width, height, kFormat565, false);
    s.desktop->fill(s.desktop->bounds(), Region(s.desktop->bounds()), kDesktopColor);
    announceScreenChange();
    return true;
}

int Screen::width() {
    auto lock = lockState();
    return state().screenWidth;
}

int Screen::height() {
    auto lock = lockState();
    return state().screenHeight;
}

std::vector<std::uint16_t> Screen::pixels() {
    auto lock = lockState();
    State& s = state();
    const int width = s.screenWidth, height = s.screenHeight;
    std::vector<std::uint16_t> out(static_cast<std::size_t>(width) * height);
    auto layer = [&](const Surface& surface, LONG left, LONG top) {
        const RECT area =
            intersection(RECT{left, top, left + surface.width(), top + surface.height()},
                         RECT{0, 0, width, height});
        for (LONG y = area.top; y < area.bottom; ++y) {
            const std::uint8_t* row = surface.row(static_cast<int>(y - top));
            for (LONG x = area.left; x < area.right; ++x) {
                // Offsets count from the surface's own left edge: for a window at left -10, screen
                // column 0 reads surface column 10, which starts at byte 20.
                const std::size_t at = static_cast<std::size_t>(x - left) * 2;
                out[static_cast<std::size_t>(y) * width + x] =
                    static_cast<std::uint16_t>(row[at] | (row[at + 1] << 8));
            }
        }
    };
    layer(*s.desktop, 0, 0);
    // The z-order runs from bottom to top, so a later window overwrites the ones below it.
    for (HWND handle : s.zOrder) {
        const Window* w = find(handle);
        if (w && (w->style & WS_VISIBLE)) layer(*w->surface, w->rect.left, w->rect.top);
    }
    return out;
}

std::uint16_t Screen::pixel(int x, int y) {
    const std::vector<std::uint16_t> all = pixels();
    const int w = width(), h = static_cast<int>(all.size()) / std::max(w, 1);
    if (x < 0 || y < 0 || x >= w || y >= h) return 0;
    return all[static_cast<std::size_t>(y) * w + x];
}

bool Screen::savePng(const std::filesystem::path& file) {
    const std::vector<std::uint16_t> screen = pixels();
    const int w = width();
    return writePng565(file, w, static_cast<int>(screen.size()) / w, screen);
}

}  // namespace platform

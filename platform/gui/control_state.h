// Access to the per-control state that the built-in controls keep on their window.
#pragma once

#include <memory>

#include "window_manager.h"

namespace platform::gui {

// The control's state of type T, created on first use; null when the window is gone. The
// caller holds the lock.
template <typename T>
T* controlState(HWND window) {
    Window* w = find(window);
    if (!w) return nullptr;
    if (!w->control) w->control = std::make_shared<T>();
    return dynamic_cast<T*>(w->control.get());
}

}  // namespace platform::gui

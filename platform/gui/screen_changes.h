// The window manager's side of Screen::setChangeListener: where the screen may have changed, it
// tells the listener.
#pragma once

namespace platform::gui {

// Calls the change listener, if one is set.
void announceScreenChange();

}  // namespace platform::gui

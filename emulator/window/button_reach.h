// Whether the program's buttons can be tapped on the screen the device was given: the main
// window's button table is laid out for a 240 x 320 screen, so on a smaller one (320 x 240
// turned on its side) a button may lie partly or wholly outside the screen, where no stylus
// reaches it. Nothing in the window shows that, so the window says so on standard error.
#pragma once

#include <string>
#include <vector>

#include "windows.h"

namespace emulator {

// The names of the program's buttons ("browse", "preview", "update") that do not lie wholly on
// a screen of `width` x `height` when the main window's client area starts at `clientOrigin`.
std::vector<std::string> buttonsOffScreen(POINT clientOrigin, int width, int height);

// The line that warns of them, for the program's main window `window` (the one with the
// caption's OK button) on the current screen; empty when every button lies on the screen or
// `window` is another.
std::string offScreenWarning(HWND window);

}  // namespace emulator

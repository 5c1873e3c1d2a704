// The window's title, set once as UTF-8. On X11 the title goes straight into the window's
// properties: _NET_WM_NAME as UTF8_STRING, which window managers show as it is, and WM_NAME in
// the form the X text conventions give for it (Latin-1 where it fits, compound text otherwise)
// for those that read only that. SDL would pass it through the C library's locale first,
// which in the "C" locale mangles every character beyond ASCII; other drivers take UTF-8 as
// it is.
#pragma once

#include <SDL.h>

#include <string>

namespace emulator {

void setWindowTitle(SDL_Window* window, const std::string& utf8);

}  // namespace emulator

// Opening SDL's video on a real display. Left to itself SDL falls back to drivers that show
// nothing (offscreen, dummy) when the display cannot be reached, and the device would run
// unseen; so the drivers tried are the ones that show a window on a desktop: X11 where DISPLAY
// is set, then Wayland where WAYLAND_DISPLAY is, unless the user names one in SDL_VIDEODRIVER,
// which is then the only one tried.
#pragma once

#include <string>
#include <vector>

namespace emulator {

// The drivers to try, in order, for the values of SDL_VIDEODRIVER, DISPLAY and WAYLAND_DISPLAY
// (null when unset).
std::vector<std::string> videoDriversToTry(const char* named, const char* x11, const char* wayland);

// Starts SDL's video with the first of those drivers that opens; false when none does (or
// there is none to try), with each driver's reason in `reasons` ("x11: ...; wayland: ...").
bool openVideo(std::string& reasons);

}  // namespace emulator

/*
 * Builds the list of drivers from the environment, then tries to start SDL's video with each in
 * turn until one opens, collecting the failures on the way.
 */
#include "window/video_driver.h"

#include <SDL.h>

#include <cstdlib>

namespace emulator {

namespace {

// A variable set to an empty string counts as unset.
bool given(const char* value) { return value && *value; }

}  // namespace

std::vector<std::string> videoDriversToTry(const char* named, const char* x11,
                                           const char* wayland) {
    if (given(named)) return {named};
    std::vector<std::string> drivers;
    if (given(x11)) drivers.emplace_back("x11");
    if (given(wayland)) drivers.emplace_back("wayland");
    return drivers;
}

bool openVideo(std::string& reasons) {
    reasons.clear();
    for (const std::string& driver :
         videoDriversToTry(std::getenv("SDL_VIDEODRIVER"), std::getenv("DISPLAY"),
                           std::getenv("WAYLAND_DISPLAY"))) {
        // Override priority is needed because SDL otherwise lets the SDL_VIDEODRIVER environment
        // variable win over a hint.
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, driver.c_str(), SDL_HINT_OVERRIDE);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
        if (!reasons.empty()) reasons += "; ";
        reasons += driver + ": " + SDL_GetError();
    }
    return false;
}

}  // namespace emulator

#include "window/display_loss.h"

#include <SDL.h>
#include <X11/Xlib.h>

#include <cstring>

#include "window/power_off.h"

namespace emulator {
namespace {

std::ostream* lossReport = nullptr;

// Xlib ends the process when this returns, so it never does.
int onConnectionLost(Display*) { powerOff(*lossReport, "the display went away"); }

}  // namespace

void powerOffWhenTheDisplayGoes(std::ostream& errors) {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return;
    lossReport = &errors;
    XSetIOErrorHandler(onConnectionLost);
}

}  // namespace emulator

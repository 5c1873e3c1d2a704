// A display that goes away under the window (the X server ends or the connection breaks) takes
// the device's power with it. Xlib's own answer to a lost connection is exit(1) from inside
// whatever call noticed it, which would end tindral as if the program had finished; in its
// place the device is powered off with the reason named (status 5).
#pragma once

#include <ostream>

namespace emulator {

// Takes effect for the X11 video driver, once SDL's video has been opened (SDL puts its own
// handler in place when it opens the display; this one replaces it).
void powerOffWhenTheDisplayGoes(std::ostream& errors);

}  // namespace emulator

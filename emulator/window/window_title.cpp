/*
 * Sets a window's title by writing the X11 properties directly, and leaves it to SDL when the
 * window is not on X11.
 */
#include "window/window_title.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace emulator {

void setWindowTitle(SDL_Window* window, const std::string& utf8) {
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo checks this version, so it must be filled in before the call.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
        SDL_SetWindowTitle(window, utf8.c_str());
        return;
    }
    Display* display = info.info.x11.display;
    const Window xWindow = info.info.x11.window;
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    const int length = static_cast<int>(utf8.size());
    XChangeProperty(display, xWindow, XInternAtom(display, "_NET_WM_NAME", False),
                    XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace, bytes, length);
    XChangeProperty(display, xWindow, XInternAtom(display, "_NET_WM_ICON_NAME", False),
                    XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace, bytes, length);
    char* list[] = {const_cast<char*>(utf8.c_str())};
    XTextProperty property{};
    // A positive result counts the characters that could not be converted, and the property is
    // still usable. A negative one is an error.
    if (Xutf8TextListToTextProperty(display, list, 1, XStdICCTextStyle, &property) >= Success) {
        XSetWMName(display, xWindow, &property);
        XFree(property.value);
    }
    // Xlib buffers requests, so without this the new title could wait for a later flush.
    XFlush(display);
}

}  // namespace emulator

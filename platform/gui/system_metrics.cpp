// Screen size and the window frame's measures as GetSystemMetrics reports them, and the device
// capabilities of a DC (a 16-bit screen at 96 dots an inch).
#include "gdi_objects.h"

using namespace platform::gui;

extern "C" {

int GetSystemMetrics(int index) {
    auto lock = lockState();
    switch (index) {
        case SM_CXSCREEN:
            return state().screenWidth;
        case SM_CYSCREEN:
            return state().screenHeight;
        case SM_CYCAPTION:
            return kCaptionHeight;
        case SM_CXBORDER:
        case SM_CYBORDER:
            return kFrameWidth;
        default:
            return 0;
    }
}

int GetDeviceCaps(HDC dc, int index) {
    auto lock = lockState();
    if (!dcOf(dc)) return 0;
    switch (index) {
        case HORZRES:
            return state().screenWidth;
        case VERTRES:
            return state().screenHeight;
        case BITSPIXEL:
            return 16;
        case LOGPIXELSX:
        case LOGPIXELSY:
            return 96;
        default:
            return 0;
    }
}

}  // extern "C"

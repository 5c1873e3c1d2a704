/*
 * Finds the buttons that do not fit on the screen and words the warning about them.
 * offScreenWarning takes the client area's origin and the screen's size from the running system
 * and leaves the geometry to buttonsOffScreen, which works on plain numbers alone.
 */
#include "window/button_reach.h"

#include "device/default_pictures.h"
#include "platform/screen.h"

namespace emulator {

std::vector<std::string> buttonsOffScreen(POINT clientOrigin, int width, int height) {
    std::vector<std::string> names;
    for (const SkinButton& button : kSkinButtons) {
        const PixelRect& r = button.rect;
        // A right or bottom edge equal to the screen's size still fits: with the origin at 0, a
        // bottom of 240 is on a screen 240 high and one of 279 is not.
        if (clientOrigin.x + r.left < 0 || clientOrigin.y + r.top < 0 ||
            clientOrigin.x + r.right > width || clientOrigin.y + r.bottom > height)
            names.emplace_back(button.label);
    }
    return names;
}

std::string offScreenWarning(HWND window) {
    POINT origin{0, 0};
    // The null test must come first, as the later calls need a window. ClientToScreen then turns
    // (0, 0) into the client area's place on the screen.
    if (!window || !(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_CAPTIONOKBTN) ||
        !ClientToScreen(window, &origin))
        return {};
    const int width = platform::Screen::width(), height = platform::Screen::height();
    const std::vector<std::string> names = buttonsOffScreen(origin, width, height);
    if (names.empty()) return {};
    std::string list;
    // Two names give "a and b", three give "a, b and c".
    for (std::size_t i = 0; i < names.size(); ++i)
        list += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return "tindral: on this " + std::to_string(width) + " x " + std::to_string(height) +
           " screen the program's " + list + (names.size() == 1 ? " button lies" : " buttons lie") +
           " outside the screen, where no tap reaches; the program is laid out for 240 x 320";
}

}  // namespace emulator

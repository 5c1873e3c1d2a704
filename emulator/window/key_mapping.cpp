/*
 * Translates an SDL key code to the device's virtual key through a single switch, keeping no
 * state. A key without a counterpart gives nullopt, which the window's key handler takes as
 * nothing to press.
 */
#include "window/key_mapping.h"

#include "windows.h"

namespace emulator {

std::optional<UINT> deviceKeyOf(SDL_Keycode key) {
    switch (key) {
        // Both Enter keys share one result, so the device cannot tell them apart.
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return VK_RETURN;
        case SDLK_ESCAPE:
            return VK_ESCAPE;
        case SDLK_BACKSPACE:
            return VK_BACK;
        case SDLK_TAB:
            return VK_TAB;
        case SDLK_UP:
            return VK_UP;
        case SDLK_DOWN:
            return VK_DOWN;
        case SDLK_LEFT:
            return VK_LEFT;
        case SDLK_RIGHT:
            return VK_RIGHT;
        case SDLK_PAGEUP:
            return VK_PRIOR;
        case SDLK_PAGEDOWN:
            return VK_NEXT;
        case SDLK_HOME:
            return VK_HOME;
        case SDLK_END:
            return VK_END;
        case SDLK_DELETE:
            return VK_DELETE;
        default:
            return std::nullopt;
    }
}

}  // namespace emulator

// Host-side input for the emulated device: the stylus, the Enter and Esc keys, typed text, and
// waiting until the user-interface threads have nothing left to do.
//
// A stylus press goes to the window under the point (the topmost one, then its deepest child);
// until the release, moves and the release go to that same window. Input for a window that is
// disabled (the owner of an open modal dialog) is dropped, as on the device. Keys and text go
// to the focused control of the active window, or to that window when nothing there has the
// focus.
#pragma once

#include <string_view>

#include "../ce_types.h"

namespace platform {

class CE_EXPORT Input {
  public:
    // Screen coordinates.
    static void stylusDown(int x, int y);
    static void stylusMove(int x, int y);
    static void stylusUp(int x, int y);
    // The wheel of a mouse turned by `notches` (positive: away from the user, to scroll up) with
    // the pointer at the screen point: WM_MOUSEWHEEL for the window there, as for a stylus
    // press (the host's mouse stands in for a stylus with a wheel).
    static void turnWheel(int x, int y, int notches);
    // A key press and release; VK_RETURN and VK_ESCAPE matter to dialogs. With `shift` the
    // Shift key is held around it (GetKeyState(VK_SHIFT) tells so while it is handled).
    static void pressKey(UINT virtualKey, bool shift = false);
    // The characters as typed into the focused control; false when no control has the focus.
    static bool typeText(std::u16string_view text);
    // Waits until every thread with a message queue (except the caller) waits for messages with
    // its queue empty and no window left to paint, and every other thread the program started
    // has ended or blocks in a wait without a time limit (platform/program_threads.h). False
    // when that did not happen within `timeoutMs` milliseconds.
    static bool waitIdle(int timeoutMs);
};

}  // namespace platform

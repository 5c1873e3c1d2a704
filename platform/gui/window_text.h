// Text of a window as the built-in controls and the file dialog use it: read whole through the
// public calls, and taken on by a control with a repaint.
#pragma once

#include <string>

#include "ce_gui.h"

namespace platform::gui {

// The whole text of `window`; empty when the window is gone.
inline std::u16string windowText(HWND window) {
    const int length = GetWindowTextLengthW(window);
    std::u16string text(static_cast<std::size_t>(length) + 1, u'\0');
    GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

// WM_SETTEXT of a control: the text is stored as the default procedure stores it and the whole
// control is drawn again.
inline LRESULT setTextAndRepaint(HWND window, WPARAM wParam, LPARAM lParam) {
    const LRESULT result = DefWindowProcW(window, WM_SETTEXT, wParam, lParam);
    InvalidateRect(window, nullptr, TRUE);
    return result;
}

}  // namespace platform::gui

// Window procedures of the built-in control classes. Controls draw with the font the dialog
// gave them (WM_SETFONT) and take their background from the dialog face colour.
//
// EDIT: one line of text with a frame; a tap gives it the focus, typed characters are appended
// (backspace removes the last one), the end of a text wider than the field stays in view, and
// a bar marks the focus. No caret positioning, selection or clipboard.
// STATIC: text, aligned by SS_LEFT / SS_CENTER / SS_RIGHT and broken into lines at spaces.
// BUTTON: a push button; a release inside it after a press sends WM_COMMAND BN_CLICKED.
// msctls_progress32: a range (0 .. 100 at first), a position and a step, drawn as a filled bar;
// PBM_STEPIT past the upper limit starts again from the lower one.
#pragma once

#include "ce_gui.h"

namespace platform::gui {

LRESULT editProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT staticProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT buttonProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT progressProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace platform::gui

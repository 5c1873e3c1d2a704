// Window procedures of the built-in control classes. Controls draw with the font the dialog
// gave them (WM_SETFONT) and take their background from the dialog face colour.
//
// EDIT: one line of text with a frame; a tap gives it the focus, typed characters go in at the
// caret, which Left, Right, Home and End move (with Shift: selecting), Backspace and Delete
// remove a whole character or the selection, the caret stays in view in a text wider than the
// field, and a bar marks the caret of the focused field (edit_line.h).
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

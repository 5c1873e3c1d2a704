// Dialog windows built from pixels rather than templates, for the platform's own message box
// and file-open dialog, and the modal loop every modal dialog runs.
#pragma once

#include <string>

#include "window_manager.h"

namespace platform::gui {

// The window procedure of every dialog: the dialog procedure first, then DefDlgProcW.
LRESULT dialogWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// A hidden top-level dialog window with its window rectangle on the screen; the dialog
// procedure receives nothing until the caller sends WM_INITDIALOG.
HWND createDialogWindow(DWORD style, DWORD exStyle, const RECT& rect, const std::u16string& caption,
                        HWND owner, DLGPROC procedure, HFONT font);
// Shows the dialog (with or without WS_VISIBLE in its style), disables its owner, serves
// messages until EndDialog, destroys it, and gives the focus back to `focusBefore`.
INT_PTR runModal(HWND dialog, HWND focusBefore);
// Shows an owner dialog still waiting for its first show (see DialogBoxIndirectParamW).
void showPendingOwner(HWND owner);

}  // namespace platform::gui

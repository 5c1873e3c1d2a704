// The list of the file-open dialog: one row per entry (the ".." row that goes up, then the
// sub-folders, then the files), a scroll bar at its right edge whenever the rows do not all fit,
// and the selection. Made for a stylus: a tap on a row selects it (and opens a folder or the
// ".." row), a drag over the rows scrolls them, and the scroll bar's arrows, track and thumb
// work as on the device. The arrow keys, Page Up, Page Down, Home and End move the selection
// and scroll it into view.
//
// The list leaves the focus where it is when tapped, so that typing goes on in the dialog's
// name box. It tells its parent of a new selection and of an entry to open with WM_COMMAND, the
// list's id in the low word and kListSelected or kListOpened in the high word; a character
// typed while the list has the focus (after Tab) comes first as kListTyped, for the parent to
// move the focus to where text is typed, and then goes to the window that has the focus.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ce_gui.h"

namespace platform::gui::file_dialog {

inline constexpr int kListId = 0x460;
inline constexpr int kRowHeight = 18;
inline constexpr int kScrollBarWidth = 14;
inline constexpr WORD kListSelected = 1;
inline constexpr WORD kListOpened = 2;
inline constexpr WORD kListTyped = 3;

enum class EntryKind { parent, folder, file };

struct ListEntry {
    std::u16string name;
    EntryKind kind;
};

// A visible child list of `parent` (client coordinates `rect`), empty at first.
HWND createFileList(HWND parent, const RECT& rect);
// Shows `entries` from the first row on, with nothing selected.
void setListEntries(HWND list, std::vector<ListEntry> entries);
std::optional<ListEntry> selectedEntry(HWND list);
// True for the keys the list moves its selection with.
bool isListKey(UINT virtualKey);

}  // namespace platform::gui::file_dialog

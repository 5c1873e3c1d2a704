// Host-side view of the file-open dialogs (GetOpenFileNameW): what each one offers, and its
// answer. A dialog is answered by the user on the screen (a tap on a listed name or typing into
// its name box, then "Open"; folders are opened the same way) or by the host through choose()
// or cancel().
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../ce_types.h"

namespace platform {

struct FileDialogRecord {
    std::u16string initialDirectory;       // as the program gave it
    std::u16string directory;              // the folder shown now, such as "\Storage Card"
    std::vector<std::u16string> patterns;  // of the filter entry in use, such as "*.bmp"
    std::vector<std::u16string> folders;   // sub-folders listed, sorted without regard to case
    std::vector<std::u16string> files;     // matching files listed, sorted likewise
    std::u16string chosen;                 // full path chosen; empty while open or cancelled
    bool open;
};

class CE_EXPORT FileDialogs {
  public:
    // Every dialog shown since the last clear(), oldest first.
    static std::vector<FileDialogRecord> shown();
    static void clear();
    // The open dialog, waiting up to `timeoutMs` milliseconds for one to open.
    static std::optional<FileDialogRecord> waitForOpen(int timeoutMs);
    // Answers the open dialog as the user does in its name box: with a file name listed in the
    // folder it shows (any case), which the dialog joins to that folder, or with a full device path
    // starting with '\' that names an existing file (matched without regard to case, whatever the
    // filter), which the dialog returns with single backslashes and the case it was given in. False
    // when no dialog is open or the answer names no such file.
    static bool choose(std::u16string_view answer);
    // Cancels the open dialog; false when none is open.
    static bool cancel();
};

}  // namespace platform

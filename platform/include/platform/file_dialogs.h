// Host-side view of the file-open dialogs (GetOpenFileNameW): what each one offered, and its
// answer. A dialog is answered by the user on the screen or by the host through choose() or
// cancel().
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../ce_types.h"

namespace platform {

struct FileDialogRecord {
    std::u16string initialDirectory;
    std::vector<std::u16string> patterns;  // of the filter entry in use, such as "*.bmp"
    std::vector<std::u16string> files;     // names listed, sorted without regard to case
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
    // Chooses a listed name (any case) in the open dialog; false when no dialog is open or the
    // name is not listed.
    static bool choose(std::u16string_view name);
    // Cancels the open dialog; false when none is open.
    static bool cancel();
};

}  // namespace platform

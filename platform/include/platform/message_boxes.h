// Host-side record of the message boxes the device shows, and their answers. Every box is kept
// (owner, text, caption, style, answer) in the order shown. An open box is answered by the
// user (a tap or a key), by the host through answer(), or at once with an answer queued in
// advance.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "../ce_gui.h"

namespace platform {

struct MessageBoxRecord {
    HWND owner;
    HWND box;  // the box's own window while it is open
    std::u16string text;
    std::u16string caption;  // as shown: "Error" when the caller gave none
    UINT style;
    int answer;  // 0 while the box is open
};

class CE_EXPORT MessageBoxes {
  public:
    // Every box shown since the last clear(), oldest first.
    static std::vector<MessageBoxRecord> shown();
    // Forgets the record and the queued answers.
    static void clear();
    // The oldest open box, waiting up to `timeoutMs` milliseconds for one to open.
    static std::optional<MessageBoxRecord> waitForOpen(int timeoutMs);
    // Answers the oldest open box; false when none is open or the box has no such button
    // (IDOK for MB_OK; IDOK or IDCANCEL for MB_OKCANCEL).
    static bool answer(int id);
    // The next box to open is answered with `id` at once, without waiting for anyone; several
    // calls queue answers for boxes in turn. An answer the box cannot take closes it with IDOK.
    static void queueAnswer(int id);
};

}  // namespace platform

// Helpers for the window manager's tests: a user-interface thread that runs a piece of code
// (usually a modal dialog) while the test thread drives it, and small dialog templates.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/input.h"
#include "platform/message_boxes.h"
#include "windows.h"

namespace gui_test {

inline constexpr int kTimeoutMs = 5000;

// Runs `body` on its own thread; the destructor waits for it to finish.
class UiThread {
  public:
    explicit UiThread(std::function<void()> body) : thread_(std::move(body)) {}
    ~UiThread() { join(); }
    void join() {
        if (thread_.joinable()) thread_.join();
    }

  private:
    std::thread thread_;
};

// A visible captioned dialog with the given controls.
inline DLGTEMPLATE dialogTemplate(const DLGITEMTEMPLATE* items, WORD count, short cx = 100,
                                  short cy = 60) {
    return DLGTEMPLATE{WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_SETFONT,
                       0,
                       0,
                       0,
                       cx,
                       cy,
                       u"Test",
                       9,
                       u"Microsoft Sans Serif",
                       items,
                       count};
}

// Waits until `flag` becomes non-null; false after the timeout.
template <typename T>
bool waitFor(const std::atomic<T>& value, int timeoutMs = kTimeoutMs) {
    for (int waited = 0; waited < timeoutMs; ++waited) {
        if (value.load()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return value.load() != T{};
}

}  // namespace gui_test

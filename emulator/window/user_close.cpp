// Each round waits until the program has handled the previous input, then acts on the active
// window; a program that keeps running after a few rounds is left running. While the program
// is busy (an update being written) no round is spent: the close waits for it.
#include "window/user_close.h"

#include "platform/input.h"
#include "windows.h"

namespace emulator {
namespace {

constexpr int kRounds = 8;
constexpr int kRoundWaitMs = 1000;

// The caption's OK button sits at the right end of the caption bar.
POINT captionOkPoint(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    const int border = GetSystemMetrics(SM_CXBORDER);
    const int caption = GetSystemMetrics(SM_CYCAPTION);
    return {rect.right - border - caption / 2, rect.top + border + caption / 2};
}

}  // namespace

bool closeAsAUserWould(ProgramRun& program) {
    int rounds = 0;
    while (rounds < kRounds && !program.ended()) {
        if (!platform::Input::waitIdle(kRoundWaitMs)) continue;  // busy: no round spent
        ++rounds;
        if (program.ended()) break;
        const HWND active = GetForegroundWindow();
        if (active && (GetWindowLongPtrW(active, GWL_EXSTYLE) & WS_EX_CAPTIONOKBTN)) {
            const POINT point = captionOkPoint(active);
            platform::Input::stylusDown(point.x, point.y);
            platform::Input::stylusUp(point.x, point.y);
        } else {
            platform::Input::pressKey(VK_ESCAPE);
        }
        program.waitForEnd(std::chrono::milliseconds(kRoundWaitMs / 10));
    }
    return program.ended();
}

}  // namespace emulator

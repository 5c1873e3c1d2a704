// The progress bar (msctls_progress32): range, position and step, drawn as a bar filled in
// proportion to the position within the range.
#include <algorithm>

#include "ce_gdi.h"
#include "control_state.h"
#include "controls.h"

namespace platform::gui {
namespace {

// The defaults are a range of 0 to 100 with a step of 10, in force until messages change them.
struct ProgressState : ControlState {
    int low = 0;
    int high = 100;
    int position = 0;
    int step = 10;
};

int clamp(const ProgressState& s, int value) {
    // std::clamp requires its upper bound not to lie below the lower one. For an inverted range
    // the upper bound becomes low, so every value ends at low.
    return std::clamp(value, s.low, std::max(s.low, s.high));
}

void paintProgress(HWND window) {
    // The state is copied under the lock and drawn from the copy, because BeginPaint takes the
    // lock itself and may send a message. Without a state the defaults are drawn.
    ProgressState copy;
    {
        auto lock = lockState();
        if (auto* s = controlState<ProgressState>(window)) copy = *s;
    }
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    if (!dc) return;
    RECT client;
    GetClientRect(window, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
    const int span = copy.high - copy.low;
    // An empty or inverted range shows only the background, and MulDiv is not called with a zero
    // denominator.
    if (span > 0) {
        // For a client 200 pixels wide, a range of 0 to 100 and position 25, the bar is 200 * 25 /
        // 100 = 50 pixels wide. Subtracting low makes ranges that do not start at 0 work too.
        const int filled = MulDiv(client.right - client.left, copy.position - copy.low, span);
        RECT bar{client.left, client.top, client.left + filled, client.bottom};
        HBRUSH blue = CreateSolidBrush(RGB(0x10, 0x30, 0x80));
        FillRect(dc, &bar, blue);
        DeleteObject(reinterpret_cast<HGDIOBJ>(blue));
    }
    EndPaint(window, &paint);
}

// Applies a progress message to the state; the result the message returns.
LRESULT apply(ProgressState& s, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case PBM_SETRANGE:
        case PBM_SETRANGE32: {
            const LRESULT previous = MAKELONG(s.low, s.high);
            if (message == PBM_SETRANGE) {
                // The halves are read as signed 16-bit values, so 0xFFF6 means -10. PBM_SETRANGE32
                // takes full integers in the two parameters instead.
                s.low = static_cast<short>(LOWORD(lParam));
                s.high = static_cast<short>(HIWORD(lParam));
            } else {
                s.low = static_cast<int>(wParam);
                s.high = static_cast<int>(lParam);
            }
            // Keeps the position inside the new range; position 80 becomes 50 when the range
            // shrinks to 0 to 50.
            s.position = clamp(s, s.position);
            return previous;
        }
        case PBM_SETPOS: {
            const int previous = s.position;
            s.position = clamp(s, static_cast<int>(wParam));
            return previous;
        }
        case PBM_DELTAPOS: {
            const int previous = s.position;
            // The cast lets a negative delta move the bar back, with the clamp stopping it at low.
            s.position = clamp(s, s.position + static_cast<int>(wParam));
            return previous;
        }
        case PBM_SETSTEP: {
            const int previous = s.step;
            s.step = static_cast<int>(wParam);
            return previous;
        }
        case PBM_STEPIT: {
            const int previous = s.position;
            int next = s.position + s.step;
            // Stepping past the end wraps by the excess: from 95 with step 10 in 0 to 100, next is
            // 105 and the position becomes 0 + 5 = 5. Landing exactly on high does not wrap.
            if (next > s.high) next = s.low + (next - s.high);
            s.position = clamp(s, next);
            return previous;
        }
        case PBM_GETRANGE:
            // A nonzero wParam asks for the low end, zero for the high end.
            return wParam ? s.low : s.high;
        case PBM_GETPOS:
            return s.position;
        default:
            return 0;
    }
}

}  // namespace

LRESULT progressProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Relies on the handled message numbers lying between PBM_SETRANGE and PBM_GETPOS; a number in
    // between that apply does not know yields 0.
    if (message >= PBM_SETRANGE && message <= PBM_GETPOS) {
        LRESULT result = 0;
        {
            auto lock = lockState();
            auto* s = controlState<ProgressState>(window);
            if (!s) return 0;
            result = apply(*s, message, wParam, lParam);
        }
        // The two queries change nothing and need no repaint. InvalidateRect takes the lock, so it
        // runs after the block above has released it. No erase is requested, as paintProgress
        // fills the whole client area.
        if (message != PBM_GETRANGE && message != PBM_GETPOS)
            InvalidateRect(window, nullptr, FALSE);
        return result;
    }
    if (message == WM_PAINT) {
        paintProgress(window);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace platform::gui

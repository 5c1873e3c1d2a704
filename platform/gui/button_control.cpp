// The BUTTON control as a push button: pressed look while the stylus holds it, a click when
// the stylus is released over it.
#include <string>

#include "ce_gdi.h"
#include "control_state.h"
#include "controls.h"
#include "window_text.h"

namespace platform::gui {
namespace {

// Drives a push button through buttonProcedure: a press sets both flags, a move while held updates
// the pressed look from the stylus position, and a release clears both and may send WM_COMMAND to
// the parent. The flags live on the window and are touched only under the state lock, which is
// released before painting or sending messages. paintButton draws from the pressed flag, so a new
// look needs an InvalidateRect after setPressed.
struct ButtonState : ControlState {
    bool held = false;     // the stylus went down on the button and is not up yet
    bool pressed = false;  // held and over the button
};

// Reports a change of the pressed look only, not of `held`, so stylus moves that stay inside or
// stay outside cause no repaint. Also false when the window is gone.
bool setPressed(HWND window, bool held, bool pressed) {
    auto lock = lockState();
    auto* s = controlState<ButtonState>(window);
    if (!s) return false;
    const bool changed = s->pressed != pressed;
    s->held = held;
    s->pressed = pressed;
    return changed;
}

bool isInside(HWND window, LPARAM point) {
    RECT client;
    GetClientRect(window, &client);
    // The coordinates are signed, so a drag past the left or top edge gives negative values.
    // PtInRect leaves out the right and bottom edges: in a client area 80 wide, x = 79 is inside
    // and 80 is not.
    return PtInRect(&client, POINT{GET_X_LPARAM(point), GET_Y_LPARAM(point)}) != FALSE;
}

void paintButton(HWND window) {
    bool pressed = false;
    {
        auto lock = lockState();
        if (auto* s = controlState<ButtonState>(window)) pressed = s->pressed;
    }
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    if (!dc) return;
    RECT client;
    GetClientRect(window, &client);
    FillRect(dc, &client, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    RECT face{client.left + 1, client.top + 1, client.right - 1, client.bottom - 1};
    HBRUSH faceBrush = pressed ? reinterpret_cast<HBRUSH>(GetStockObject(GRAY_BRUSH))
                               : GetSysColorBrush(COLOR_WINDOW);
    FillRect(dc, &face, faceBrush);
    const std::u16string text = windowText(window);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, pressed ? RGB(255, 255, 255) : RGB(0, 0, 0));
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &face,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    EndPaint(window, &paint);
}

}  // namespace

LRESULT buttonProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT:
            paintButton(window);
            return 0;
        case WM_LBUTTONDOWN:
            SetFocus(window);
            setPressed(window, true, true);
            InvalidateRect(window, nullptr, FALSE);
            return 0;
        case WM_MOUSEMOVE: {
            bool held = false;
            {
                auto lock = lockState();
                if (auto* s = controlState<ButtonState>(window)) held = s->held;
            }
            if (held && setPressed(window, true, isInside(window, lParam)))
                InvalidateRect(window, nullptr, FALSE);
            return 0;
        }
        case WM_LBUTTONUP: {
            bool clicked = false;
            {
                // Read before setPressed clears it: a release without an earlier press on this
                // button is no click.
                auto lock = lockState();
                if (auto* s = controlState<ButtonState>(window)) clicked = s->held;
            }
            clicked = clicked && isInside(window, lParam);
            setPressed(window, false, false);
            InvalidateRect(window, nullptr, FALSE);
            // Sent last, because the parent may destroy the button while handling the command.
            if (clicked)
                SendMessageW(GetParent(window), WM_COMMAND,
                             MAKEWPARAM(GetDlgCtrlID(window), BN_CLICKED),
                             reinterpret_cast<LPARAM>(window));
            return 0;
        }
        case WM_SETTEXT:
            return setTextAndRepaint(window, wParam, lParam);
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace platform::gui

// The STATIC control: text on the dialog's face.
#include <string>

#include "ce_gdi.h"
#include "controls.h"
#include "window_text.h"

namespace platform::gui {
namespace {

// Paints the control's text over a face-coloured background and passes text changes on to
// setTextAndRepaint(), leaving other messages to the default procedure. The style picks the
// alignment and whether lines wrap.
void paintStatic(HWND window) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    if (!dc) return;
    RECT client;
    GetClientRect(window, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    const std::u16string text = windowText(window);
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
    UINT format = DT_NOPREFIX;
    // The low four bits hold one number rather than separate flags, so they are masked out and
    // compared whole.
    switch (style & 0x0F) {
        case SS_CENTER:
            format |= DT_CENTER | DT_WORDBREAK;
            break;
        case SS_RIGHT:
            format |= DT_RIGHT | DT_WORDBREAK;
            break;
        // Without DT_WORDBREAK lines end just at line breaks in the text, and the part beyond the
        // client area is clipped.
        case SS_LEFTNOWORDWRAP:
            format |= DT_LEFT;
            break;
        default:
            format |= DT_LEFT | DT_WORDBREAK;
            break;
    }
    // The background is already filled, so DrawTextW need not fill a box behind each line.
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &client, format);
    EndPaint(window, &paint);
}

}  // namespace

LRESULT staticProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT:
            paintStatic(window);
            return 0;
        case WM_SETTEXT:
            return setTextAndRepaint(window, wParam, lParam);
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace platform::gui

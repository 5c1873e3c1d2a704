// The STATIC control: text on the dialog's face.
#include <string>

#include "ce_gdi.h"
#include "controls.h"

namespace platform::gui {
namespace {

void paintStatic(HWND window) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    if (!dc) return;
    RECT client;
    GetClientRect(window, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    const int length = GetWindowTextLengthW(window);
    std::u16string text(static_cast<std::size_t>(length) + 1, u'\0');
    GetWindowTextW(window, text.data(), length + 1);
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
    UINT format = DT_NOPREFIX;
    switch (style & 0x0F) {
        case SS_CENTER:
            format |= DT_CENTER | DT_WORDBREAK;
            break;
        case SS_RIGHT:
            format |= DT_RIGHT | DT_WORDBREAK;
            break;
        case SS_LEFTNOWORDWRAP:
            format |= DT_LEFT;
            break;
        default:
            format |= DT_LEFT | DT_WORDBREAK;
            break;
    }
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    DrawTextW(dc, text.c_str(), length, &client, format);
    EndPaint(window, &paint);
}

}  // namespace

LRESULT staticProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT:
            paintStatic(window);
            return 0;
        case WM_SETTEXT: {
            const LRESULT result = DefWindowProcW(window, message, wParam, lParam);
            InvalidateRect(window, nullptr, TRUE);
            return result;
        }
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace platform::gui

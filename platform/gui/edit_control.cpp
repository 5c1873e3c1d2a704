// The EDIT control: a single line of text that the user types into.
#include <algorithm>
#include <string>

#include "controls.h"
#include "window_text.h"
#include "ce_gdi.h"

namespace platform::gui {
namespace {

constexpr int kMargin = 2;

void paintEdit(HWND window) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    if (!dc) return;
    RECT client;
    GetClientRect(window, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
    std::u16string text = windowText(window);
    if (GetWindowLongPtrW(window, GWL_STYLE) & ES_PASSWORD) text.assign(text.size(), u'*');
    SIZE extent{0, 0};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    const int room = client.right - 2 * kMargin - 1;
    // A text wider than the field shows its end, where typing happens.
    const int left = extent.cx > room ? client.right - kMargin - 1 - extent.cx : kMargin;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    RECT line{left, client.top, client.right - kMargin, client.bottom};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &line,
              DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
    if (GetFocus() == window) {
        const int x = std::min<int>(left + extent.cx + 1, client.right - kMargin);
        RECT bar{x, client.top + 2, x + 1, client.bottom - 2};
        FillRect(dc, &bar, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
    EndPaint(window, &paint);
}

void typeCharacter(HWND window, char16_t c) {
    if (GetWindowLongPtrW(window, GWL_STYLE) & ES_READONLY) return;
    std::u16string text = windowText(window);
    if (c == VK_BACK) {
        if (text.empty()) return;
        text.pop_back();
    } else if (c >= 0x20) {
        text += c;
    } else {
        return;
    }
    SetWindowTextW(window, text.c_str());
}

}  // namespace

LRESULT editProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT:
            paintEdit(window);
            return 0;
        case WM_CHAR:
            typeCharacter(window, static_cast<char16_t>(wParam));
            return 0;
        case WM_LBUTTONDOWN:
            SetFocus(window);
            return 0;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            InvalidateRect(window, nullptr, TRUE);
            return 0;
        case WM_SETTEXT:
            return setTextAndRepaint(window, wParam, lParam);
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace platform::gui

// The EDIT control: a single line of text that the user types into and edits (edit_line.h).
// The text lives in the window as for every window; the control keeps its caret, selection and
// how far the text is scrolled so that the caret stays in view.
#include <algorithm>
#include <string>

#include "ce_gdi.h"
#include "control_state.h"
#include "controls.h"
#include "edit_line.h"
#include "window_text.h"

namespace platform::gui {
namespace {

// Handles typing and caret keys by copying: lineOf gathers text, caret and anchor into an
// EditLine, an editing function changes that copy, and keep writes it back and asks for a repaint.
// The text stays with the window, while EditState holds the positions between messages. The scroll
// is worked out in paintEdit, because it depends on text widths measured with the device context.
constexpr int kMargin = 2;
constexpr COLORREF kSelectionFace = RGB(0, 0, 128);

struct EditState : ControlState {
    bool placed = false;  // until then the caret is at the end of the text the field was made with
    std::size_t caret = 0;
    std::size_t anchor = 0;
    int scroll = 0;  // pixels of the text left of the field
};

EditLine lineOf(HWND window) {
    EditLine line;
    line.text = windowText(window);
    auto lock = lockState();
    if (EditState* s = controlState<EditState>(window)) {
        // Clamped because the text may have become shorter since the caret was kept: a caret of 8
        // in a text of 5 units reads as 5.
        line.caret = s->placed ? std::min(s->caret, line.text.size()) : line.text.size();
        line.anchor = s->placed ? std::min(s->anchor, line.text.size()) : line.text.size();
    }
    return line;
}

void keep(HWND window, const EditLine& line, bool textChanged) {
    // Goes straight to DefWindowProcW, since a WM_SETTEXT sent to the window would enter
    // editProcedure and come back to keep.
    if (textChanged)
        DefWindowProcW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(line.text.c_str()));
    {
        auto lock = lockState();
        if (EditState* s = controlState<EditState>(window)) {
            s->placed = true;
            s->caret = line.caret;
            s->anchor = line.anchor;
        }
    }
    InvalidateRect(window, nullptr, TRUE);
}

int widthOf(HDC dc, const std::u16string& text, std::size_t count) {
    SIZE extent{0, 0};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(count), &extent);
    return extent.cx;
}

// The scroll that keeps the caret at `caretX` in a field `room` pixels wide: unchanged while
// the caret is in view, else just enough to bring it in.
int scrollFor(int scroll, int caretX, int textWidth, int room) {
    // With room 100 and scroll 0, a caret at 130 scrolls to 30; if it then moves to 20, the scroll
    // becomes 20.
    if (caretX - scroll > room) scroll = caretX - room;
    if (caretX < scroll) scroll = caretX;
    // Takes back scroll that a shortened text no longer needs: at scroll 30 and room 100, a text
    // 110 wide allows only 10. A text that fits gives 0.
    return std::clamp(scroll, 0, std::max(0, textWidth - room));
}

void drawPart(HDC dc, const std::u16string& text, std::size_t from, std::size_t to, int left,
              const RECT& client) {
    if (from >= to) return;
    RECT line{left, client.top, client.right - kMargin, client.bottom};
    DrawTextW(dc, text.c_str() + from, static_cast<int>(to - from), &line,
              DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
}

void paintEdit(HWND window) {
    EditLine line = lineOf(window);
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    if (!dc) return;
    RECT client;
    GetClientRect(window, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
    std::u16string& text = line.text;
    // One star per unit keeps the caret and selection indices valid. Only the local copy changes,
    // and it does so before measuring, so the widths match what is drawn.
    if (GetWindowLongPtrW(window, GWL_STYLE) & ES_PASSWORD) text.assign(text.size(), u'*');
    // Both margins and one pixel for the caret bar are taken off. A client width of 100 leaves 95,
    // and a caret at that limit has its bar at 2 + 95 + 1 = 98.
    const int room = client.right - 2 * kMargin - 1;
    const int textWidth = widthOf(dc, text, text.size());
    const int caretX = widthOf(dc, text, line.caret);
    int scroll = 0;
    {
        auto lock = lockState();
        if (EditState* s = controlState<EditState>(window))
            scroll = s->scroll = scrollFor(s->scroll, caretX, textWidth, room);
    }
    const int left = kMargin - scroll;
    const std::size_t start = line.selectionStart(), end = line.selectionEnd();
    const int startX = left + widthOf(dc, text, start);
    const int endX = left + widthOf(dc, text, end);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    if (start == end) {
        drawPart(dc, text, 0, text.size(), left, client);
    } else {
        drawPart(dc, text, 0, start, left, client);
        drawPart(dc, text, end, text.size(), endX, client);
        // The selection is painted after its neighbours, first its face and then its text in
        // white, since the face would cover text drawn earlier.
        RECT face{startX, client.top + 2, endX, client.bottom - 2};
        HBRUSH brush = CreateSolidBrush(kSelectionFace);
        FillRect(dc, &face, brush);
        // The brush is made anew for each paint with a selection, so it has to be deleted here or
        // they would pile up.
        DeleteObject(reinterpret_cast<HGDIOBJ>(brush));
        SetTextColor(dc, RGB(255, 255, 255));
        drawPart(dc, text, start, end, startX, client);
    }
    if (GetFocus() == window) {
        const int x = std::min<int>(left + caretX + 1, client.right - kMargin);
        RECT bar{x, client.top + 2, x + 1, client.bottom - 2};
        FillRect(dc, &bar, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
    EndPaint(window, &paint);
}

bool readOnly(HWND window) { return GetWindowLongPtrW(window, GWL_STYLE) & ES_READONLY; }

void typeCharacter(HWND window, char16_t c) {
    // Control characters other than Backspace are dropped, so Enter or Tab puts nothing into the
    // line.
    if (readOnly(window) || (c != VK_BACK && c < 0x20)) return;
    EditLine line = lineOf(window);
    if (c == VK_BACK)
        eraseBack(line);
    else
        typeUnit(line, c);
    keep(window, line, true);
}

// True for the keys the control handles itself.
bool editKey(HWND window, UINT key) {
    EditLine line = lineOf(window);
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    switch (key) {
        case VK_LEFT:
            moveCaret(line, CaretMove::left, shift);
            break;
        case VK_RIGHT:
            moveCaret(line, CaretMove::right, shift);
            break;
        case VK_HOME:
            moveCaret(line, CaretMove::home, shift);
            break;
        case VK_END:
            moveCaret(line, CaretMove::end, shift);
            break;
        case VK_DELETE:
            // Delete counts as handled even in a read-only field, where the caret keys still work.
            if (readOnly(window)) return true;
            eraseForward(line);
            keep(window, line, true);
            return true;
        default:
            return false;
    }
    keep(window, line, false);
    return true;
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
        case WM_KEYDOWN:
            if (editKey(window, static_cast<UINT>(wParam))) return 0;
            return DefWindowProcW(window, message, wParam, lParam);
        case WM_LBUTTONDOWN:
            SetFocus(window);
            return 0;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            // The caret bar is drawn only while the field has the focus, so gaining or losing it
            // needs a repaint.
            InvalidateRect(window, nullptr, TRUE);
            return 0;
        case WM_SETTEXT: {
            const LRESULT result = setTextAndRepaint(window, wParam, lParam);
            EditLine line = lineOf(window);
            replaceText(line, std::move(line.text));
            // The new text is already stored at this point, so only the caret and anchor are
            // written back.
            keep(window, line, false);
            return result;
        }
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace platform::gui

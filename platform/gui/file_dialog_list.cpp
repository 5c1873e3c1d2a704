// The file-open dialog's list control. Its state (entries, first row shown, selection, what the
// stylus holds) lives on the window under the window manager's lock; the parent learns of
// selections and entries to open through WM_COMMAND, sent with the lock released.
#include "file_dialog_list.h"

#include <algorithm>
#include <cstdlib>

#include "ce_gdi.h"
#include "control_state.h"

namespace platform::gui::file_dialog {
namespace {

constexpr char16_t kClassName[] = u"FileOpenList";
// Shortest thumb in pixels, so that a long list still leaves something to grab. geometryOf gives
// way on a track shorter than this.
constexpr int kMinThumb = 10;
// A stylus that moves this far from where it went down drags the rows instead of tapping one.
constexpr int kWheelRows = 3;
// A held scroll arrow repeats after half a second, then ten times a second.
constexpr UINT_PTR kArrowTimer = 1;
constexpr UINT kArrowFirstRepeatMs = 500;
constexpr UINT kArrowRepeatMs = 100;
// In pixels: a stylus that wanders 5 still taps the row, at 6 it starts a drag.
constexpr int kDragThreshold = 6;
// Leaves room for the icon, whose right edge drawIcon puts at x = 16.
constexpr int kTextLeft = 20;

constexpr COLORREF kSelectionColour = RGB(0x10, 0x30, 0x80);
constexpr COLORREF kBarColour = RGB(0xE0, 0xDC, 0xD8);
constexpr COLORREF kFaceColour = RGB(0xC0, 0xBC, 0xB8);
constexpr COLORREF kShadowColour = RGB(0x60, 0x60, 0x60);
constexpr COLORREF kFolderColour = RGB(0xE8, 0xC0, 0x40);

// What the stylus went down on, which decides what moveTo, releaseAt and repeatArrow do. A press
// on the bare track pages once and does not set it.
enum class Held { nothing, rows, thumb, upArrow, downArrow };

// `selected` is -1 or a valid index into `entries`: the entries are replaced only together with a
// reset of the selection, and selectRow gets indices already checked against the size.
struct ListState : ControlState {
    std::vector<ListEntry> entries;
    // Index of the entry in the first row; scrollTo keeps it between 0 and Geometry::maxTop.
    int top = 0;
    int selected = -1;
    Held held = Held::nothing;
    // Where a press on the rows began. moveTo measures each move from here and from pressTop, not
    // from the move before, so rounding to whole rows does not add up during a drag.
    int pressY = 0;
    int pressTop = 0;
    // Stays set until the next press on the rows, so a drag that returns to its start does not end
    // as a tap.
    bool dragged = false;
    int thumbGrab = 0;  // stylus offset from the thumb's top edge
};

// Where the rows and the parts of the scroll bar lie for the list's state and client size.
struct Geometry {
    RECT rows;
    bool scrollBar;
    RECT up;
    RECT down;
    int trackTop;
    int trackLength;
    int thumbTop;
    int thumbLength;
    int visibleRows;
    int maxTop;
};

// Worked out afresh from the state for each use, so painting and hit testing agree. A client 180
// high with 40 entries shows 10 rows, so maxTop is 30; the track is 180 - 28 = 152 long and the
// thumb 152 * 10 / 40 = 38. With top at 15 the thumb starts at 14 + 114 * 15 / 30 = 71.
Geometry geometryOf(const RECT& client, const ListState& s) {
    Geometry g{};
    const int count = static_cast<int>(s.entries.size());
    // Whole rows only; a row cut off at the bottom is not counted. At least 1, so that paging and
    // scrolling into view still work in a client lower than one row.
    g.visibleRows = std::max<int>(1, client.bottom / kRowHeight);
    g.maxTop = std::max(0, count - g.visibleRows);
    g.scrollBar = count > g.visibleRows;
    g.rows = RECT{0, 0, client.right - (g.scrollBar ? kScrollBarWidth : 0), client.bottom};
    // Past this point count exceeds visibleRows, so count and maxTop are both above zero for the
    // divisions below. Without a bar its rectangles stay empty.
    if (!g.scrollBar) return g;
    const int left = client.right - kScrollBarWidth;
    g.up = RECT{left, 0, client.right, kScrollBarWidth};
    g.down = RECT{left, client.bottom - kScrollBarWidth, client.right, client.bottom};
    g.trackTop = kScrollBarWidth;
    g.trackLength = std::max<int>(0, client.bottom - 2 * kScrollBarWidth);
    // The lower bound shrinks with the track because std::clamp needs its bounds in order, even on
    // a track shorter than kMinThumb.
    g.thumbLength = std::clamp(g.trackLength * g.visibleRows / count,
                               std::min(kMinThumb, g.trackLength), g.trackLength);
    g.thumbTop = g.trackTop + (g.trackLength - g.thumbLength) * s.top / g.maxTop;
    return g;
}

// The caller holds the lock.
RECT clientOf(HWND list) {
    const Window* w = find(list);
    return w ? clientRect(*w) : RECT{0, 0, 0, 0};
}

void fill(HDC dc, const RECT& r, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &r, brush);
    DeleteObject(reinterpret_cast<HGDIOBJ>(brush));
}

// The icon is 11 pixels high, so it starts (18 - 11) / 2 = 3 pixels below the row's top. A file is
// a white page with a dark edge; the ".." row shares the folder's shape.
void drawIcon(HDC dc, const RECT& row, EntryKind kind) {
    const int top = row.top + (kRowHeight - 11) / 2;
    if (kind == EntryKind::file) {
        fill(dc, RECT{5, top, 14, top + 11}, kShadowColour);
        fill(dc, RECT{6, top + 1, 13, top + 10}, RGB(255, 255, 255));
        return;
    }
    fill(dc, RECT{3, top, 9, top + 2}, kFolderColour);
    fill(dc, RECT{3, top + 2, 16, top + 11}, kFolderColour);
}

// A triangle pointing up or down, centred in `box`.
void drawArrow(HDC dc, const RECT& box, bool up) {
    const int centre = (box.left + box.right) / 2;
    const int middle = (box.top + box.bottom) / 2;
    for (int i = 0; i < 4; ++i) {
        const int y = up ? middle - 2 + i : middle + 1 - i;
        fill(dc, RECT{centre - i, y, centre + i + 1, y + 1}, RGB(0, 0, 0));
    }
}

// The face is laid over the shadow one pixel short at the right and bottom, which leaves the dark
// edge there.
void drawRaised(HDC dc, const RECT& r) {
    fill(dc, r, kShadowColour);
    fill(dc, RECT{r.left, r.top, r.right - 1, r.bottom - 1}, kFaceColour);
}

// Copies what it needs under the lock and draws from the copy after releasing it, so a change to
// the list meanwhile cannot disturb the loop over the entries.
void paintList(HWND list) {
    std::vector<ListEntry> entries;
    int selected = -1;
    int top = 0;
    Geometry g{};
    {
        auto lock = lockState();
        auto* s = controlState<ListState>(list);
        if (!s) return;
        entries = s->entries;
        selected = s->selected;
        top = s->top;
        g = geometryOf(clientOf(list), *s);
    }
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(list, &paint);
    if (!dc) return;
    FillRect(dc, &g.rows, GetSysColorBrush(COLOR_WINDOW));
    SetBkMode(dc, TRANSPARENT);
    // Runs one row past visibleRows to draw the row cut off at the bottom: a client 100 high holds
    // 5 whole rows, and the sixth still shows 10 pixels.
    for (int row = 0; row <= g.visibleRows; ++row) {
        const int index = top + row;
        if (index >= static_cast<int>(entries.size())) break;
        const RECT rect{g.rows.left, row * kRowHeight, g.rows.right, (row + 1) * kRowHeight};
        const bool isSelected = index == selected;
        if (isSelected) fill(dc, rect, kSelectionColour);
        const ListEntry& entry = entries[static_cast<std::size_t>(index)];
        drawIcon(dc, rect, entry.kind);
        SetTextColor(dc, isSelected ? RGB(255, 255, 255) : RGB(0, 0, 0));
        RECT text{kTextLeft, rect.top, rect.right - 2, rect.bottom};
        // DT_NOPREFIX shows an "&" in a file name as it is instead of underlining the next letter.
        DrawTextW(dc, entry.name.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
    if (g.scrollBar) {
        // The track goes down first and the thumb last, since the thumb lies on top of it.
        fill(dc, RECT{g.up.left, g.up.bottom, g.up.right, g.down.top}, kBarColour);
        drawRaised(dc, g.up);
        drawRaised(dc, g.down);
        drawArrow(dc, g.up, true);
        drawArrow(dc, g.down, false);
        drawRaised(dc, RECT{g.up.left, g.thumbTop, g.up.right, g.thumbTop + g.thumbLength});
    }
    EndPaint(list, &paint);
}

// The right and bottom edges are outside, so a point on the border of two adjoining parts belongs
// to one of them.
bool inside(const RECT& r, int x, int y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// SendMessageW returns after the parent has handled the message, and a handler that calls
// selectedEntry or setListEntries takes the lock there. Callers therefore leave their locked block
// first.
void notifyParent(HWND list, WORD code) {
    SendMessageW(GetParent(list), WM_COMMAND, MAKEWPARAM(kListId, code),
                 reinterpret_cast<LPARAM>(list));
}

// Sets the first row shown, within range; true when it changed. The caller holds the lock.
bool scrollTo(HWND list, ListState& s, const Geometry& g, int top) {
    // Callers may ask for a row out of range: one step up from row 0 comes back as 0 and causes no
    // repaint.
    top = std::clamp(top, 0, g.maxTop);
    if (top == s.top) return false;
    s.top = top;
    if (Window* w = find(list)) invalidate(*w, nullptr, true);
    return true;
}

// Selects row `index` and scrolls it into view; true when the selection changed. The caller
// holds the lock.
bool selectRow(HWND list, ListState& s, const Geometry& g, int index) {
    // Scrolls as little as possible: a row above the view becomes the first, one below it the last
    // whole row. With 10 rows from top 0, index 12 gives top 3, showing rows 3 to 12.
    if (index < s.top)
        scrollTo(list, s, g, index);
    else if (index >= s.top + g.visibleRows)
        scrollTo(list, s, g, index - g.visibleRows + 1);
    // Checked after the scrolling, so choosing the selected row again still brings it back into
    // view.
    if (index == s.selected) return false;
    s.selected = index;
    if (Window* w = find(list)) invalidate(*w, nullptr, true);
    return true;
}

// True when a scroll arrow was pressed (its repeat is then to be started).
bool pressAt(HWND list, int x, int y) {
    auto lock = lockState();
    auto* s = controlState<ListState>(list);
    if (!s) return false;
    const Geometry g = geometryOf(clientOf(list), *s);
    if (!g.scrollBar || x < g.rows.right) {
        s->held = Held::rows;
        s->pressY = y;
        s->pressTop = s->top;
        s->dragged = false;
        return false;
    }
    // A page is one row less than what fits, so one row of the old view stays visible.
    const int page = std::max(1, g.visibleRows - 1);
    // The arrows are tested before the track because the up arrow also lies above the thumb and
    // the down arrow below it.
    if (inside(g.up, x, y) || inside(g.down, x, y)) {
        s->held = inside(g.up, x, y) ? Held::upArrow : Held::downArrow;
        scrollTo(list, *s, g, s->top + (s->held == Held::upArrow ? -1 : 1));
        return true;
    } else if (y < g.thumbTop) {
        scrollTo(list, *s, g, s->top - page);
    } else if (y >= g.thumbTop + g.thumbLength) {
        scrollTo(list, *s, g, s->top + page);
    } else {
        s->held = Held::thumb;
        s->thumbGrab = y - g.thumbTop;
    }
    return false;
}

void moveTo(HWND list, int y) {
    auto lock = lockState();
    auto* s = controlState<ListState>(list);
    if (!s) return;
    const Geometry g = geometryOf(clientOf(list), *s);
    if (s->held == Held::thumb) {
        // The distance the thumb can travel; when it fills the track there is nothing to scroll
        // and nothing to divide by.
        const int room = g.trackLength - g.thumbLength;
        if (room <= 0) return;
        const int offset = std::clamp(y - s->thumbGrab - g.trackTop, 0, room);
        // The inverse of thumbTop in geometryOf, rounded to the nearest row: with 114 pixels of
        // room and maxTop 30, an offset of 60 gives (1800 + 57) / 114 = 16.
        scrollTo(list, *s, g, (offset * g.maxTop + room / 2) / room);
    } else if (s->held == Held::rows) {
        // Positive when the stylus has moved up, which brings later rows into view.
        const int distance = s->pressY - y;
        if (!s->dragged && std::abs(distance) < kDragThreshold) return;
        s->dragged = true;
        // Rounds to the nearest row in both directions, as integer division cuts towards zero: 8
        // pixels give 17 / 18 = 0 rows, 10 give 19 / 18 = 1, and -10 gives -1.
        const int rows =
            (distance + (distance >= 0 ? kRowHeight / 2 : -kRowHeight / 2)) / kRowHeight;
        scrollTo(list, *s, g, s->pressTop + rows);
    }
}

void releaseAt(HWND list, int x, int y) {
    KillTimer(list, kArrowTimer);
    bool selected = false;
    bool opened = false;
    {
        auto lock = lockState();
        auto* s = controlState<ListState>(list);
        if (!s) return;
        const Held held = s->held;
        // Cleared before the returns below, so that no way out leaves the list believing the
        // stylus is still down.
        s->held = Held::nothing;
        if (held != Held::rows || s->dragged) return;
        const Geometry g = geometryOf(clientOf(list), *s);
        if (!inside(g.rows, x, y)) return;
        // A y of 40 is the third row shown; with top at 5 that is entry 7. In a short list the row
        // may lie in the blank space below the last entry, hence the check that follows.
        const int index = s->top + y / kRowHeight;
        if (index >= static_cast<int>(s->entries.size())) return;
        selected = selectRow(list, *s, g, index);
        // Does not depend on the selection having changed, so a tap on a folder already selected
        // still opens it.
        opened = s->entries[static_cast<std::size_t>(index)].kind != EntryKind::file;
    }
    if (selected) notifyParent(list, kListSelected);
    if (opened) notifyParent(list, kListOpened);
}

// A scroll arrow held down scrolls on, a row each repeat, until the stylus is lifted.
void repeatArrow(HWND list) {
    bool held = false;
    {
        auto lock = lockState();
        auto* s = controlState<ListState>(list);
        if (!s) return;
        held = s->held == Held::upArrow || s->held == Held::downArrow;
        if (held)
            scrollTo(list, *s, geometryOf(clientOf(list), *s),
                     s->top + (s->held == Held::upArrow ? -1 : 1));
    }
    if (held)
        SetTimer(list, kArrowTimer, kArrowRepeatMs, nullptr);
    else
        KillTimer(list, kArrowTimer);
}

// Each notch of the wheel scrolls three rows; the selection stays.
void turnWheel(HWND list, int delta) {
    auto lock = lockState();
    auto* s = controlState<ListState>(list);
    if (!s) return;
    // Turning away from the user gives a positive delta and moves towards the top: 240 is two
    // notches, so top drops by 6.
    scrollTo(list, *s, geometryOf(clientOf(list), *s), s->top - delta / WHEEL_DELTA * kWheelRows);
}

void pressKey(HWND list, UINT key) {
    bool selected = false;
    {
        auto lock = lockState();
        auto* s = controlState<ListState>(list);
        if (!s || s->entries.empty()) return;
        const Geometry g = geometryOf(clientOf(list), *s);
        const int last = static_cast<int>(s->entries.size()) - 1;
        const int page = std::max(1, g.visibleRows - 1);
        // With nothing selected, paging counts from row 0, while Up and Down both pick row 0
        // itself.
        const int from = std::max(s->selected, 0);
        int to = from;
        switch (key) {
            case VK_UP:
                to = s->selected < 0 ? 0 : from - 1;
                break;
            case VK_DOWN:
                to = s->selected < 0 ? 0 : from + 1;
                break;
            case VK_PRIOR:
                to = from - page;
                break;
            case VK_NEXT:
                to = from + page;
                break;
            case VK_HOME:
                to = 0;
                break;
            case VK_END:
                to = last;
                break;
            default:
                return;
        }
        // The clamp keeps the selection at the ends: Down on the last row changes nothing, so the
        // parent hears nothing.
        selected = selectRow(list, *s, g, std::clamp(to, 0, last));
    }
    if (selected) notifyParent(list, kListSelected);
}

LRESULT listProcedure(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT:
            paintList(list);
            return 0;
        case WM_LBUTTONDOWN:
            if (pressAt(list, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)))
                SetTimer(list, kArrowTimer, kArrowFirstRepeatMs, nullptr);
            return 0;
        case WM_MOUSEMOVE:
            moveTo(list, GET_Y_LPARAM(lParam));
            return 0;
        case WM_LBUTTONUP:
            releaseAt(list, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            return 0;
        case WM_KEYDOWN:
            pressKey(list, static_cast<UINT>(wParam));
            return 0;
        case WM_TIMER:
            if (wParam == kArrowTimer) repeatArrow(list);
            return 0;
        case WM_MOUSEWHEEL:
            turnWheel(list, GET_WHEEL_DELTA_WPARAM(wParam));
            return 0;
        case WM_CHAR:
            // The order matters: GetFocus is read after the parent has handled kListTyped, so the
            // character goes to the window the parent has just chosen. The parent must move the
            // focus there, as a list that kept it would get the character straight back.
            SendMessageW(GetParent(list), WM_COMMAND, MAKEWPARAM(kListId, kListTyped), lParam);
            SendMessageW(GetFocus(), WM_CHAR, wParam, lParam);
            return 0;
        default:
            return DefWindowProcW(list, message, wParam, lParam);
    }
}

}  // namespace

HWND createFileList(HWND parent, const RECT& rect) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = listProcedure;
    windowClass.lpszClassName = kClassName;
    RegisterClassW(&windowClass);  // fails harmlessly once the class exists
    // No scroll bar style is asked for, because the list paints its own. For a child window the
    // menu argument carries the control's id.
    return CreateWindowExW(0, kClassName, u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, rect.left,
                           rect.top, rect.right - rect.left, rect.bottom - rect.top, parent,
                           reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kListId)), nullptr,
                           nullptr);
}

// The reset also forgets a held stylus, so its later moves and its lift do not act on the new
// rows. The parent is not told that the selection has gone.
void setListEntries(HWND list, std::vector<ListEntry> entries) {
    auto lock = lockState();
    auto* s = controlState<ListState>(list);
    if (!s) return;
    *s = ListState{};
    s->entries = std::move(entries);
    if (Window* w = find(list)) invalidate(*w, nullptr, true);
}

// Returns a copy, which stays valid after the lock is released and the entries are replaced.
std::optional<ListEntry> selectedEntry(HWND list) {
    auto lock = lockState();
    auto* s = controlState<ListState>(list);
    if (!s || s->selected < 0) return std::nullopt;
    return s->entries[static_cast<std::size_t>(s->selected)];
}

// Must name the same keys as the switch in pressKey, which ignores any other.
bool isListKey(UINT virtualKey) {
    switch (virtualKey) {
        case VK_UP:
        case VK_DOWN:
        case VK_PRIOR:
        case VK_NEXT:
        case VK_HOME:
        case VK_END:
            return true;
        default:
            return false;
    }
}

}  // namespace platform::gui::file_dialog

// MessageBoxW and its host-side record. A box is a small topmost dialog centred on the screen:
// caption, an icon square for the MB_ICON bits, the text broken into lines, and OK or OK and
// Cancel. Every box is recorded before it shows; an answer queued by the host closes it at once.
#include <algorithm>
#include <chrono>
#include <deque>
#include <thread>

#include "control_state.h"
#include "dialogs.h"
#include "gdi_objects.h"
#include "platform/message_boxes.h"

namespace platform::gui {
namespace {

// MessageBoxW files a record under a new serial and returns at once when an answer is queued;
// otherwise it builds the dialog, notes its handle in the record and runs it modally. The host
// side finds an open box through that record: a box handle with answer 0 means it still waits. The
// records are guarded by the state lock, which MessageBoxW does not hold while the modal loop
// runs, so that the host can get in to answer.
constexpr int kMargin = 8;
constexpr int kIconSize = 20;
constexpr int kButtonWidth = 56;
constexpr int kButtonHeight = 22;
// Room for two buttons with a margin on each side and between them: 2 * 56 + 3 * 8 = 136.
constexpr int kMinClientWidth = 2 * kButtonWidth + 3 * kMargin;

// The serial finds a record again after the lock was released; by then the vector may have grown
// or been cleared, so a pointer into it could dangle.
struct Entry {
    unsigned serial;
    MessageBoxRecord record;
};

struct Records {
    std::vector<Entry> entries;
    std::deque<int> queuedAnswers;
    // Clearing the records does not reset this, so a box still open from before cannot write its
    // answer into a newer record.
    unsigned nextSerial = 1;
};

Records& records() {
    static Records* instance = new Records;
    return *instance;
}

struct BoxState : ControlState {
    UINT type = MB_OK;
};

// OK suits either kind of box, Cancel only one that has a Cancel button.
bool accepts(UINT type, int id) {
    return id == IDOK || (id == IDCANCEL && (type & MB_TYPEMASK) == MB_OKCANCEL);
}

void drawIcon(HDC dc, UINT icon) {
    const struct {
        UINT bits;
        COLORREF color;
        const char16_t* mark;
    } looks[] = {
        {MB_ICONHAND, RGB(0xC0, 0x20, 0x20), u"X"},
        {MB_ICONQUESTION, RGB(0x20, 0x40, 0xC0), u"?"},
        {MB_ICONEXCLAMATION, RGB(0xE0, 0xB0, 0x00), u"!"},
        {MB_ICONASTERISK, RGB(0x20, 0x40, 0xC0), u"i"},
    };
    // A type without icon bits matches no row, and nothing is drawn.
    for (const auto& look : looks) {
        if (look.bits != icon) continue;
        RECT square{kMargin, kMargin, kMargin + kIconSize, kMargin + kIconSize};
        HBRUSH brush = CreateSolidBrush(look.color);
        FillRect(dc, &square, brush);
        DeleteObject(reinterpret_cast<HGDIOBJ>(brush));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(255, 255, 255));
        DrawTextW(dc, look.mark, -1, &square, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
}

INT_PTR boxProcedure(HWND box, UINT message, WPARAM wParam, LPARAM) {
    // Until buildBox has stored the type, messages are handled as for a plain OK box.
    UINT type = MB_OK;
    {
        auto lock = lockState();
        if (auto* s = controlState<BoxState>(box)) type = s->type;
    }
    switch (message) {
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            // Cancelling a box that has only OK counts as OK. Other command ids do not close the
            // box.
            if (id == IDOK || id == IDCANCEL) EndDialog(box, accepts(type, id) ? id : IDOK);
            return TRUE;
        }
        case WM_PAINT: {
            PAINTSTRUCT paint;
            if (HDC dc = BeginPaint(box, &paint)) {
                drawIcon(dc, type & MB_ICONMASK);
                EndPaint(box, &paint);
            }
            return TRUE;
        }
        default:
            return FALSE;
    }
}

// With DT_CALCRECT the text is not drawn; DrawTextW sizes the rectangle instead. The memory DC
// serves only to carry the font.
SIZE measure(HFONT font, const std::u16string& text, int width, UINT format) {
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, asObject(font));
    RECT r{0, 0, width, 0};
    DrawTextW(dc, text.c_str(), -1, &r, format | DT_CALCRECT);
    DeleteDC(dc);
    return SIZE{r.right, r.bottom};
}

// Builds the box window with its text and buttons; null when it cannot be made.
HWND buildBox(HWND owner, const std::u16string& text, const std::u16string& caption, UINT type) {
    HFONT font = reinterpret_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    // The icon takes a margin on both sides, so the text starts at 2 * 8 + 20 = 36 instead of 8.
    const int textLeft = (type & MB_ICONMASK) ? kMargin * 2 + kIconSize : kMargin;
    const int widest = measure(font, text, 0, 0).cx;
    // Text 50 pixels wide without an icon needs 8 + 50 + 8 = 66 and is raised to 136. The inner
    // max keeps the upper limit from falling below the lower one, which std::clamp requires.
    const int clientWidth = std::clamp(textLeft + widest + kMargin, kMinClientWidth,
                                       std::max(kMinClientWidth, screenWidth - 2 * kMargin));
    const int textWidth = clientWidth - textLeft - kMargin;
    // The text is measured again at its final width, since lines broken to fit make it taller.
    const int textHeight = measure(font, text, textWidth, DT_WORDBREAK).cy;
    // The taller of text and icon decides: one 13-pixel line beside an icon gives 8 + 20 + 8 = 36.
    const int buttonsTop =
        kMargin + std::max(textHeight, (type & MB_ICONMASK) ? kIconSize : 0) + kMargin;
    const int clientHeight = buttonsTop + kButtonHeight + kMargin;
    const int width = clientWidth + 2 * kFrameWidth;
    const int height = std::min(clientHeight + kCaptionHeight + 2 * kFrameWidth, screenHeight);
    const RECT rect{(screenWidth - width) / 2, (screenHeight - height) / 2,
                    (screenWidth - width) / 2 + width, (screenHeight - height) / 2 + height};

    HWND box = createDialogWindow(WS_POPUP | WS_CAPTION, WS_EX_TOPMOST, rect, caption, owner,
                                  boxProcedure, font);
    if (!box) return nullptr;
    {
        auto lock = lockState();
        controlState<BoxState>(box)->type = type;
        Window* w = find(box);
        w->topmost = true;
        placeInZOrder(*w, HWND_TOPMOST);
    }
    auto child = [&](LPCWSTR cls, LPCWSTR label, DWORD style, int x, int y, int cx, int cy,
                     int id) {
        HWND control = createWindow(0, cls, label, WS_CHILD | WS_VISIBLE | style, x, y, cx, cy, box,
                                    id, nullptr, nullptr, false, nullptr);
        if (control) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        return control;
    };
    // SS_NOPREFIX shows an ampersand in the text as it is, instead of underlining the next letter.
    child(u"STATIC", text.c_str(), SS_LEFT | SS_NOPREFIX, textLeft, kMargin, textWidth, textHeight,
          0xFFFF);
    const bool withCancel = (type & MB_TYPEMASK) == MB_OKCANCEL;
    const int buttons = withCancel ? 2 : 1;
    // The row of buttons is centred. At width 136, OK alone starts at (136 - 56) / 2 = 40; with
    // Cancel, OK starts at 8 and Cancel at 72.
    int x = (clientWidth - buttons * kButtonWidth - (buttons - 1) * kMargin) / 2;
    HWND ok = child(u"BUTTON", u"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, x, buttonsTop, kButtonWidth,
                    kButtonHeight, IDOK);
    if (withCancel) {
        x += kButtonWidth + kMargin;
        child(u"BUTTON", u"Cancel", BS_PUSHBUTTON | WS_TABSTOP, x, buttonsTop, kButtonWidth,
              kButtonHeight, IDCANCEL);
    }
    SetFocus(ok);
    return box;
}

void setAnswer(unsigned serial, int answer) {
    auto lock = lockState();
    for (Entry& e : records().entries)
        if (e.serial == serial) {
            // An answer the host has already noted is kept. Passing 0 just marks the box as
            // closed.
            if (e.record.answer == 0) e.record.answer = answer;
            e.record.box = nullptr;
        }
}

}  // namespace
}  // namespace platform::gui

using namespace platform::gui;

extern "C" int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    const UINT buttons = type & MB_TYPEMASK;
    // Other button sets and a stale owner are refused before anything is recorded.
    if ((buttons != MB_OK && buttons != MB_OKCANCEL) || (owner && !IsWindow(owner))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::u16string shownText = text ? text : u"";
    const std::u16string shownCaption = caption ? caption : u"Error";
    unsigned serial = 0;
    {
        auto lock = lockState();
        Records& r = records();
        serial = r.nextSerial++;
        r.entries.push_back(Entry{
            serial, platform::MessageBoxRecord{owner, nullptr, shownText, shownCaption, type, 0}});
        // Each box uses up one queued answer, in order, and is never built. One that does not suit
        // it becomes OK, such as Cancel for a plain OK box. The record keeps a null box, so
        // waitForOpen passes over it.
        if (!r.queuedAnswers.empty()) {
            const int queued = r.queuedAnswers.front();
            r.queuedAnswers.pop_front();
            const int answer = accepts(type, queued) ? queued : IDOK;
            r.entries.back().record.answer = answer;
            return answer;
        }
    }
    // This must be read before buildBox, which moves the focus to the OK button.
    const HWND focusBefore = GetFocus();
    HWND box = buildBox(owner, shownText, shownCaption, type);
    if (!box) {
        // The record stays, with answer 0 and no box, to show that the call was made.
        setAnswer(serial, 0);
        return 0;
    }
    {
        // From here on waitForOpen and answer can see the box.
        auto lock = lockState();
        for (Entry& e : records().entries)
            if (e.serial == serial) e.record.box = box;
    }
    const int answer = static_cast<int>(runModal(box, focusBefore));
    setAnswer(serial, answer);
    return answer;
}

namespace platform {

std::vector<MessageBoxRecord> MessageBoxes::shown() {
    auto lock = gui::lockState();
    // The records are copied under the lock, so the caller can read them without it.
    std::vector<MessageBoxRecord> out;
    for (const auto& e : gui::records().entries) out.push_back(e.record);
    return out;
}

void MessageBoxes::clear() {
    auto lock = gui::lockState();
    // A box that is open now stays on the screen but can no longer be found by waitForOpen or
    // answer.
    gui::records().entries.clear();
    gui::records().queuedAnswers.clear();
}

std::optional<MessageBoxRecord> MessageBoxes::waitForOpen(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        {
            auto lock = gui::lockState();
            // The oldest box still waiting is returned.
            for (const auto& e : gui::records().entries)
                if (e.record.box && e.record.answer == 0) return e.record;
        }
        // Checked after the search, so a timeout of 0 still looks once.
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool MessageBoxes::answer(int id) {
    HWND box = nullptr;
    {
        auto lock = gui::lockState();
        for (auto& e : gui::records().entries) {
            if (!e.record.box || e.record.answer != 0) continue;
            // An answer the box has no button for is refused, and the box stays open.
            if (!gui::accepts(e.record.style, id)) return false;
            // Noting the answer under the lock keeps a second call from choosing the same box
            // before it has closed.
            e.record.answer = id;
            box = e.record.box;
            break;
        }
    }
    // The dialog is ended after the lock is released; with no box waiting the result is false.
    return box && EndDialog(box, id);
}

void MessageBoxes::queueAnswer(int id) {
    auto lock = gui::lockState();
    gui::records().queuedAnswers.push_back(id);
}

}  // namespace platform

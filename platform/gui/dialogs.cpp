// Dialogs: windows from in-memory templates, dialog units, WM_INITDIALOG, the modal loop,
// EndDialog from any thread, keyboard handling of Enter and Esc, and the default dialog
// handling.
#include "dialogs.h"

#include <algorithm>
#include <string>

#include "gdi_objects.h"

namespace platform::gui {
namespace {

// Builds dialogs from templates and runs them until they end. Both creation functions go through
// buildFromTemplate; the modal one then hands the window to runModal, which passes its messages to
// IsDialogMessageW. EndDialog only records the result and sets a flag on the window; the modal
// loop sees the flag, destroys the window and returns the result. Window records are reached
// through find under the state lock, which is released before messages are sent, so code looks a
// window up again afterwards instead of keeping its pointer.
constexpr char16_t kDialogClass[] = u"#32770";
constexpr char16_t kAlphabet[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// Average character width and height of `font`: the base of dialog units.
SIZE baseUnitsOf(HFONT font) {
    auto lock = lockState();
    auto* object = gdiObjectAs<FontObject>(asObject(font));
    // Without a usable font the base is 4 by 8, which makes one dialog unit equal to one pixel.
    if (!object) return SIZE{4, 8};
    if (!object->instance) object->instance = resolveFont(object->logFont);
    if (!object->instance) return SIZE{4, 8};
    const int width = object->instance->textWidth(kAlphabet);
    // The average over the 52 letters, rounded to the nearest pixel: a total width of 338 gives
    // (13 + 1) / 2 = 7 for an average of 6.5.
    return SIZE{(width / 26 + 1) / 2, object->instance->metrics().height};
}

// The window itself counts as within `ancestor`; a null window is within nothing.
bool isWithin(Window* w, HWND ancestor) {
    for (; w; w = w->parent ? find(w->parent) : nullptr)
        if (w->handle == ancestor) return true;
    return false;
}

// The first visible, enabled WS_TABSTOP control of the dialog; null when there is none.
HWND firstTabStop(HWND dialog) {
    auto lock = lockState();
    Window* w = find(dialog);
    if (!w) return nullptr;
    for (HWND child : w->children) {
        Window* c = find(child);
        if ((c->style & (WS_TABSTOP | WS_VISIBLE)) == (WS_TABSTOP | WS_VISIBLE) &&
            !(c->style & WS_DISABLED))
            return child;
    }
    return nullptr;
}

// Stops follow the order of the dialog's children. After the last one, or when `from` is not a
// stop, the first is returned, so a lone stop leads back to itself.
HWND nextTabStop(HWND dialog, HWND from) {
    auto lock = lockState();
    Window* w = find(dialog);
    if (!w) return nullptr;
    std::vector<HWND> stops;
    for (HWND child : w->children) {
        Window* c = find(child);
        if ((c->style & (WS_TABSTOP | WS_VISIBLE)) == (WS_TABSTOP | WS_VISIBLE) &&
            !(c->style & WS_DISABLED))
            stops.push_back(child);
    }
    if (stops.empty()) return nullptr;
    auto at = std::find(stops.begin(), stops.end(), from);
    if (at == stops.end() || ++at == stops.end()) return stops.front();
    return *at;
}

// Creates the dialog's controls and sends WM_INITDIALOG; null (dialog destroyed) when a
// control cannot be created.
HWND buildFromTemplate(HINSTANCE instance, LPCDLGTEMPLATEW t, HWND owner, DLGPROC procedure,
                       LPARAM initParam) {
    if (!t || (t->itemCount && !t->items)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HFONT font = nullptr;
    HFONT owned = nullptr;
    if (t->style & DS_SETFONT) {
        LOGFONTW logFont = systemLogFont();
        // Points become pixels at 96 per inch, so 9 points give -12; the negative sign asks for
        // character height instead of cell height.
        logFont.lfHeight = -MulDiv(t->pointSize, 96, 72);
        std::fill(std::begin(logFont.lfFaceName), std::end(logFont.lfFaceName), u'\0');
        if (t->faceName) {
            const std::u16string_view face(t->faceName);
            // At most LF_FACESIZE - 1 units are copied, so a longer name is cut and the zero from
            // the fill above still ends it.
            std::copy_n(face.begin(), std::min<std::size_t>(face.size(), LF_FACESIZE - 1),
                        logFont.lfFaceName);
        }
        font = owned = CreateFontIndirectW(&logFont);
    } else {
        font = reinterpret_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    }
    const SIZE base = baseUnitsOf(font);
    // A horizontal unit is a quarter of the base width and a vertical one an eighth of the base
    // height. With a base of 6 by 13, 50 units across are 75 pixels and 14 units down are 22.75,
    // rounded to 23.
    auto toX = [&](int units) { return MulDiv(units, base.cx, 4); };
    auto toY = [&](int units) { return MulDiv(units, base.cy, 8); };

    // The window rectangle around a client area of the template's size.
    const bool framed = t->style & WS_BORDER;
    const int frame = framed ? kFrameWidth : 0;
    const int caption = (t->style & WS_CAPTION) == WS_CAPTION ? kCaptionHeight : 0;
    const int width = toX(t->cx) + 2 * frame;
    const int height = toY(t->cy) + caption + 2 * frame;
    POINT at{toX(t->x), toY(t->y)};
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN),
              screenHeight = GetSystemMetrics(SM_CYSCREEN);
    // DS_CENTER overrides the template's position. Otherwise the position counts from the owner's
    // client area, unless there is no owner or DS_ABSALIGN makes it a screen position.
    if (t->style & DS_CENTER) {
        at = POINT{(screenWidth - width) / 2, (screenHeight - height) / 2};
    } else if (owner && !(t->style & DS_ABSALIGN)) {
        ClientToScreen(owner, &at);
    }
    const RECT rect{at.x, at.y, at.x + width, at.y + height};

    // Created hidden even when the template asks for WS_VISIBLE. That wish is kept in showPending,
    // so that the dialog normally appears only once its controls exist and WM_INITDIALOG has been
    // handled.
    HWND dialog = createDialogWindow(t->style & ~WS_VISIBLE, t->exStyle, rect,
                                     t->caption ? t->caption : u"", owner, procedure, font);
    if (!dialog) {
        // Until ownedFont on the window takes the font over, deleting it is up to this function.
        // The stock font is never put in `owned`.
        if (owned) DeleteObject(asObject(owned));
        return nullptr;
    }
    {
        auto lock = lockState();
        Window* w = find(dialog);
        w->baseUnits = base;
        w->ownedFont = owned;
        w->instance = instance;
        w->showPending = (t->style & WS_VISIBLE) != 0;
    }
    for (WORD i = 0; i < t->itemCount; ++i) {
        const DLGITEMTEMPLATE& item = t->items[i];
        HWND control = createWindow(item.exStyle, item.className, item.text, item.style | WS_CHILD,
                                    toX(item.x), toY(item.y), toX(item.cx), toY(item.cy), dialog,
                                    item.id, instance, nullptr, false, nullptr);
        if (!control) {
            DestroyWindow(dialog);
            return nullptr;
        }
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    HWND focus = firstTabStop(dialog);
    // The focus is set only when the dialog procedure returns nonzero; zero leaves it where the
    // procedure put it. IsWindow is needed because the procedure may have destroyed the control.
    if (SendMessageW(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(focus), initParam) && focus &&
        IsWindow(focus))
        SetFocus(focus);
    auto lock = lockState();
    Window* w = find(dialog);
    // WM_INITDIALOG may have ended, shown or destroyed the dialog. An ended one stays hidden, one
    // already shown by showPendingOwner is left alone, and a destroyed one makes the result null.
    if (w && w->showPending && !w->dialogEnded) {
        w->showPending = false;
        w->style |= WS_VISIBLE;
        invalidateTree(*w);
    }
    return w ? dialog : nullptr;
}

}  // namespace

LRESULT dialogWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    DLGPROC procedure = nullptr;
    {
        auto lock = lockState();
        Window* w = find(window);
        if (!w) return 0;
        procedure = w->dialogProcedure;
    }
    if (procedure) {
        const INT_PTR handled = procedure(window, message, wParam, lParam);
        // For WM_INITDIALOG the procedure's return value is itself the answer. For other messages
        // nonzero only means handled, and the result is taken from messageResult.
        if (message == WM_INITDIALOG) return handled;
        if (handled) {
            auto lock = lockState();
            Window* w = find(window);
            return w ? w->messageResult : 0;
        }
    }
    return DefDlgProcW(window, message, wParam, lParam);
}

HWND createDialogWindow(DWORD style, DWORD exStyle, const RECT& rect, const std::u16string& caption,
                        HWND owner, DLGPROC procedure, HFONT font) {
    HWND dialog = createWindow(exStyle, kDialogClass, caption.c_str(), style & ~WS_CHILD, rect.left,
                               rect.top, rect.right - rect.left, rect.bottom - rect.top, owner, 0,
                               nullptr, nullptr, true, procedure);
    if (!dialog) return nullptr;
    auto lock = lockState();
    find(dialog)->font = font;
    return dialog;
}

// Matters when a dialog procedure opens a modal dialog during WM_INITDIALOG: its own dialog would
// otherwise still be hidden behind the new one. Clearing showPending keeps buildFromTemplate from
// showing it a second time.
void showPendingOwner(HWND owner) {
    auto lock = lockState();
    Window* w = owner ? topLevelOf(find(owner)) : nullptr;
    if (!w || !w->showPending) return;
    w->showPending = false;
    w->style |= WS_VISIBLE;
    invalidateTree(*w);
}

// Returns the value given to EndDialog, -1 when the dialog is already gone at the start, and 0
// when a quit message or the destruction of the window ends the loop.
INT_PTR runModal(HWND dialog, HWND focusBefore) {
    HWND owner = nullptr;
    bool disableOwner = false;
    {
        auto lock = lockState();
        Window* w = find(dialog);
        if (!w) return -1;
        owner = w->owner;
        Window* o = owner ? find(owner) : nullptr;
        // Only an owner that is enabled now gets disabled and later enabled again; one that was
        // disabled beforehand stays so.
        disableOwner = o && !(o->style & WS_DISABLED);
    }
    showPendingOwner(owner);
    if (disableOwner) EnableWindow(owner, FALSE);
    {
        // A modal dialog shows whether or not its template asked for WS_VISIBLE.
        auto lock = lockState();
        Window* w = find(dialog);
        if (w && !w->dialogEnded && !(w->style & WS_VISIBLE)) {
            w->showPending = false;
            w->style |= WS_VISIBLE;
            invalidateTree(*w);
        }
    }
    INT_PTR result = 0;
    while (true) {
        {
            // Tested before waiting for a message, so a dialog ended during WM_INITDIALOG leaves
            // the loop at once.
            auto lock = lockState();
            Window* w = find(dialog);
            if (!w) break;
            if (w->dialogEnded) {
                result = w->dialogResult;
                break;
            }
        }
        MSG message;
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            // The quit message ends the loop and stays for the loop around this one.
            PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        // Messages for windows outside the dialog come back as FALSE and are dispatched here. On
        // an error (-1) nothing is dispatched and the loop goes round again.
        if (got > 0 && !IsDialogMessageW(dialog, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    if (disableOwner) EnableWindow(owner, TRUE);
    if (IsWindow(dialog)) DestroyWindow(dialog);
    // The focus goes back where it was before the dialog took it.
    if (!GetFocus() && focusBefore && IsWindow(focusBefore)) SetFocus(focusBefore);
    return result;
}

}  // namespace platform::gui

using namespace platform::gui;

extern "C" {

INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND owner,
                                DLGPROC procedure, LPARAM initParam) {
    if (owner && !IsWindow(owner)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    // Taken before the dialog is built, since buildFromTemplate may already move the focus to a
    // control.
    const HWND focusBefore = GetFocus();
    HWND dialog = buildFromTemplate(instance, dialogTemplate, owner, procedure, initParam);
    if (!dialog) return -1;
    return runModal(dialog, focusBefore);
}

HWND CreateDialogIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND owner,
                                DLGPROC procedure, LPARAM initParam) {
    if (owner && !IsWindow(owner)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return buildFromTemplate(instance, dialogTemplate, owner, procedure, initParam);
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
    auto lock = lockState();
    Window* w = find(dialog);
    if (!w || !w->isDialog) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Nothing is destroyed here: runModal does that for a modal dialog, while a modeless one stays
    // until its owner code destroys it.
    w->dialogEnded = true;
    w->dialogResult = result;
    // WM_NULL carries no work. It wakes the GetMessageW wait of the dialog's queue, possibly in
    // another thread, so that runModal gets to see dialogEnded.
    w->queue->posted.push_back(MSG{dialog, WM_NULL, 0, 0, messageTime(), POINT{0, 0}});
    notify(*w->queue);
    return TRUE;
}

// TRUE means the message is finished, dispatching included, and the caller must not dispatch it
// again. FALSE is returned for a null message, a missing dialog or a target outside the dialog.
BOOL IsDialogMessageW(HWND dialog, LPMSG message) {
    if (!message) return FALSE;
    HWND focusedButton = nullptr;
    {
        auto lock = lockState();
        Window* target = find(message->hwnd);
        if (!find(dialog) || !isWithin(target, dialog)) return FALSE;
        Window* focus = find(state().focus);
        if (focus && focus->parent == dialog && lowerCase(focus->windowClass->name) == u"button")
            focusedButton = focus->handle;
    }
    if (message->message == WM_KEYDOWN) {
        switch (message->wParam) {
            case VK_RETURN: {
                // Enter presses the focused button; with the focus elsewhere it stands for IDOK,
                // sent with a null control handle.
                const int id = focusedButton ? GetDlgCtrlID(focusedButton) : IDOK;
                SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                             reinterpret_cast<LPARAM>(focusedButton));
                return TRUE;
            }
            case VK_ESCAPE:
                SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                             reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
                return TRUE;
            case VK_TAB:
                if (HWND next = nextTabStop(dialog, GetFocus())) SetFocus(next);
                return TRUE;
            default:
                break;
        }
    }
    // These three key codes equal their control characters (13, 27 and 9), so the same constants
    // work for WM_CHAR. Swallowing them keeps the characters out of the focused control.
    if (message->message == WM_CHAR &&
        (message->wParam == VK_RETURN || message->wParam == VK_ESCAPE || message->wParam == VK_TAB))
        return TRUE;
    TranslateMessage(message);
    DispatchMessageW(message);
    return TRUE;
}

LRESULT DefDlgProcW(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ERASEBKGND: {
            RECT client;
            GetClientRect(dialog, &client);
            FillRect(reinterpret_cast<HDC>(wParam), &client, GetSysColorBrush(COLOR_BTNFACE));
            return TRUE;
        }
        case WM_CLOSE:
            // Closing becomes a cancel command, posted so that WM_CLOSE returns first. The dialog
            // goes away only if its procedure acts on IDCANCEL, as the default for WM_COMMAND does
            // nothing.
            PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            return 0;
        case WM_COMMAND:
            return 0;
        default:
            return DefWindowProcW(dialog, message, wParam, lParam);
    }
}

// Uses the base kept on the window, which for a template dialog is the one that placed its
// controls. With a base of 6 by 16, {4, 8, 40, 16} becomes {6, 16, 60, 32}.
BOOL MapDialogRect(HWND dialog, LPRECT rect) {
    auto lock = lockState();
    Window* w = find(dialog);
    if (!w || !w->isDialog || !rect) return FALSE;
    const SIZE b = w->baseUnits;
    *rect = RECT{MulDiv(rect->left, b.cx, 4), MulDiv(rect->top, b.cy, 8),
                 MulDiv(rect->right, b.cx, 4), MulDiv(rect->bottom, b.cy, 8)};
    return TRUE;
}

}  // extern "C"

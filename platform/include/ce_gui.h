// Windows, messages, dialogs, controls and message boxes of the stand-in's window manager.
//
// The screen is one surface of 5-6-5 pixels (240 x 320 unless the host sets another size,
// platform/screen.h); top-level windows are stacked in z-order, topmost ones above the rest,
// and each window belongs to the thread that created it. Every thread that creates a window or
// asks for messages gets a message queue. SendMessageW to a window of the calling thread calls
// its procedure directly; to a window of another thread it waits until that thread serves the
// message inside GetMessageW, PeekMessageW, a modal loop or a SendMessageW of its own.
//
// Dialogs come from the in-memory template format below (DLGTEMPLATE): dialog units are turned
// into pixels by the dialog font's average character width and height. The built-in window
// classes are "EDIT", "STATIC", "BUTTON" and "msctls_progress32"; others can be registered.
//
// Not modelled: menus, scroll bars, timers, keyboard layouts, window regions, owner-drawn
// controls, DDE, the system tray. A window has a one-pixel frame when it has WS_BORDER and a
// caption bar of SM_CYCAPTION pixels when it has WS_CAPTION.
#pragma once

#include "ce_kernel.h"
#include "ce_module.h"

struct HWND__;
using HWND = HWND__*;
struct HICON__;
using HICON = HICON__*;
using HCURSOR = HICON;
struct HBRUSH__;
using HBRUSH = HBRUSH__*;
struct HMENU__;
using HMENU = HMENU__*;
struct HDC__;
using HDC = HDC__*;
using ATOM = WORD;
using INT_PTR = std::intptr_t;

struct POINT {
    LONG x;
    LONG y;
};
using LPPOINT = POINT*;

struct SIZE {
    LONG cx;
    LONG cy;
};
using LPSIZE = SIZE*;

// A rectangle holds its left and top edges but not its right and bottom edges.
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
using LPRECT = RECT*;
using LPCRECT = const RECT*;

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};
using LPMSG = MSG*;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

#define LOWORD(l) (static_cast<WORD>(static_cast<DWORD_PTR>(l) & 0xFFFF))
#define HIWORD(l) (static_cast<WORD>((static_cast<DWORD_PTR>(l) >> 16) & 0xFFFF))
#define MAKELONG(a, b)                                            \
    (static_cast<LONG>(static_cast<DWORD>(static_cast<WORD>(a)) | \
                       (static_cast<DWORD>(static_cast<WORD>(b)) << 16)))
#define MAKEWPARAM(l, h) (static_cast<WPARAM>(static_cast<DWORD>(MAKELONG(l, h))))
#define MAKELPARAM(l, h) (static_cast<LPARAM>(MAKELONG(l, h)))
#define GET_X_LPARAM(lp) (static_cast<int>(static_cast<short>(LOWORD(lp))))
#define GET_Y_LPARAM(lp) (static_cast<int>(static_cast<short>(HIWORD(lp))))

// Window messages.
#define WM_NULL 0x0000u
#define WM_CREATE 0x0001u
#define WM_DESTROY 0x0002u
#define WM_MOVE 0x0003u
#define WM_SIZE 0x0005u
#define WM_ACTIVATE 0x0006u
#define WM_SETFOCUS 0x0007u
#define WM_KILLFOCUS 0x0008u
#define WM_ENABLE 0x000Au
#define WM_SETTEXT 0x000Cu
#define WM_GETTEXT 0x000Du
#define WM_GETTEXTLENGTH 0x000Eu
#define WM_PAINT 0x000Fu
#define WM_CLOSE 0x0010u
#define WM_QUIT 0x0012u
#define WM_ERASEBKGND 0x0014u
#define WM_SHOWWINDOW 0x0018u
#define WM_SETFONT 0x0030u
#define WM_GETFONT 0x0031u
#define WM_GETICON 0x007Fu
#define WM_SETICON 0x0080u
#define WM_KEYDOWN 0x0100u
#define WM_KEYUP 0x0101u
#define WM_CHAR 0x0102u
#define WM_INITDIALOG 0x0110u
#define WM_COMMAND 0x0111u
#define WM_TIMER 0x0113u
#define WM_MOUSEMOVE 0x0200u
#define WM_LBUTTONDOWN 0x0201u
#define WM_LBUTTONUP 0x0202u
#define WM_MOUSEWHEEL 0x020Au
#define WM_USER 0x0400u
#define WHEEL_DELTA 120
#define GET_WHEEL_DELTA_WPARAM(wp) (static_cast<short>(HIWORD(wp)))

// PeekMessageW removal.
#define PM_NOREMOVE 0x0000u
#define PM_REMOVE 0x0001u

// Mouse key state in wParam of the stylus messages.
#define MK_LBUTTON 0x0001u

// Window styles.
#define WS_OVERLAPPED 0x00000000u
#define WS_POPUP 0x80000000u
#define WS_CHILD 0x40000000u
#define WS_VISIBLE 0x10000000u
#define WS_DISABLED 0x08000000u
#define WS_CLIPSIBLINGS 0x04000000u
#define WS_CLIPCHILDREN 0x02000000u
#define WS_CAPTION 0x00C00000u
#define WS_BORDER 0x00800000u
#define WS_DLGFRAME 0x00400000u
#define WS_VSCROLL 0x00200000u
#define WS_HSCROLL 0x00100000u
#define WS_SYSMENU 0x00080000u
#define WS_GROUP 0x00020000u
#define WS_TABSTOP 0x00010000u

// Extended window styles.
#define WS_EX_DLGMODALFRAME 0x00000001u
#define WS_EX_TOPMOST 0x00000008u
#define WS_EX_CLIENTEDGE 0x00000200u
#define WS_EX_APPWINDOW 0x00040000u
#define WS_EX_CAPTIONOKBTN 0x80000000u

// Dialog styles.
#define DS_ABSALIGN 0x0001u
#define DS_SETFONT 0x0040u
#define DS_MODALFRAME 0x0080u
#define DS_SETFOREGROUND 0x0200u
#define DS_FIXEDSYS 0x0008u
#define DS_CENTER 0x0800u
#define DS_SHELLFONT (DS_SETFONT | DS_FIXEDSYS)

// Edit control styles.
#define ES_LEFT 0x0000u
#define ES_CENTER 0x0001u
#define ES_RIGHT 0x0002u
#define ES_MULTILINE 0x0004u
#define ES_PASSWORD 0x0020u
#define ES_AUTOHSCROLL 0x0080u
#define ES_READONLY 0x0800u

// Static control styles.
#define SS_LEFT 0x0000u
#define SS_CENTER 0x0001u
#define SS_RIGHT 0x0002u
#define SS_LEFTNOWORDWRAP 0x000Cu
#define SS_NOPREFIX 0x0080u

// Button styles and notifications.
#define BS_PUSHBUTTON 0x0000u
#define BS_DEFPUSHBUTTON 0x0001u
#define BN_CLICKED 0u

// Progress bar messages and styles. PBM_SETRANGE takes the low and high limits as LOWORD and
// HIWORD of lParam and returns the previous range packed the same way.
#define PBS_SMOOTH 0x01u
#define PBS_VERTICAL 0x04u
#define PBM_SETRANGE (WM_USER + 1)
#define PBM_SETPOS (WM_USER + 2)
#define PBM_DELTAPOS (WM_USER + 3)
#define PBM_SETSTEP (WM_USER + 4)
#define PBM_STEPIT (WM_USER + 5)
#define PBM_SETRANGE32 (WM_USER + 6)
#define PBM_GETRANGE (WM_USER + 7)
#define PBM_GETPOS (WM_USER + 8)
#define PROGRESS_CLASSW u"msctls_progress32"

// Message box styles and results.
#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_TYPEMASK 0x0000000Fu
#define MB_ICONHAND 0x00000010u
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONEXCLAMATION 0x00000030u
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONASTERISK 0x00000040u
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_ICONMASK 0x000000F0u
#define MB_DEFBUTTON1 0x00000000u
#define MB_DEFBUTTON2 0x00000100u
#define MB_APPLMODAL 0x00000000u
#define MB_SETFOREGROUND 0x00010000u
#define MB_TOPMOST 0x00040000u

#define IDOK 1
#define IDCANCEL 2

// System metrics.
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6

// Virtual keys.
#define VK_BACK 0x08u
#define VK_TAB 0x09u
#define VK_RETURN 0x0Du
#define VK_SHIFT 0x10u
#define VK_ESCAPE 0x1Bu
#define VK_PRIOR 0x21u
#define VK_NEXT 0x22u
#define VK_END 0x23u
#define VK_HOME 0x24u
#define VK_LEFT 0x25u
#define VK_UP 0x26u
#define VK_RIGHT 0x27u
#define VK_DOWN 0x28u
#define VK_DELETE 0x2Eu

// Window placement.
#define HWND_TOP (reinterpret_cast<HWND>(0))
#define HWND_BOTTOM (reinterpret_cast<HWND>(1))
#define HWND_TOPMOST (reinterpret_cast<HWND>(-1))
#define HWND_NOTOPMOST (reinterpret_cast<HWND>(-2))
#define SWP_NOSIZE 0x0001u
#define SWP_NOMOVE 0x0002u
#define SWP_NOZORDER 0x0004u
#define SWP_NOREDRAW 0x0008u
#define SWP_NOACTIVATE 0x0010u
#define SWP_SHOWWINDOW 0x0040u
#define SWP_HIDEWINDOW 0x0080u

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOW 5
#define SW_SHOWNA 8

// Icons of WM_SETICON / WM_GETICON.
#define ICON_SMALL 0
#define ICON_BIG 1

// Indices of GetWindowLongPtrW / SetWindowLongPtrW. The DWLP_ values apply to dialogs.
#define GWLP_WNDPROC (-4)
#define GWLP_HINSTANCE (-6)
#define GWLP_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWLP_USERDATA (-21)
#define DWLP_MSGRESULT 0
#define DWLP_DLGPROC 8
#define DWLP_USER 16

// Class styles and system colours (for hbrBackground as COLOR_x + 1).
#define CS_VREDRAW 0x0001u
#define CS_HREDRAW 0x0002u
#define COLOR_WINDOW 5
#define COLOR_BTNFACE 15

#define IDC_ARROW MAKEINTRESOURCEW(32512)

struct WNDCLASSW {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
};

// lParam of WM_CREATE points at this record.
struct CREATESTRUCTW {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
};

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};
using LPPAINTSTRUCT = PAINTSTRUCT*;

// In-memory dialog template. Positions and sizes are in dialog units: x units are a quarter of
// the dialog font's average character width, y units an eighth of its character height. With
// DS_SETFONT the font is `faceName` at `pointSize` points (96 dots per inch); without it the
// system's dialog font. The template and everything it points at need only live during the
// creating call.
struct DLGITEMTEMPLATE {
    LPCWSTR className;  // "EDIT", "STATIC", "BUTTON", "msctls_progress32" or a registered class
    LPCWSTR text;       // initial window text; NULL for none
    WORD id;
    short x;
    short y;
    short cx;
    short cy;
    DWORD style;
    DWORD exStyle;
};

struct DLGTEMPLATE {
    DWORD style;
    DWORD exStyle;
    short x;
    short y;
    short cx;
    short cy;
    LPCWSTR caption;  // NULL for none
    WORD pointSize;
    LPCWSTR faceName;
    const DLGITEMTEMPLATE* items;
    WORD itemCount;
};
using LPCDLGTEMPLATEW = const DLGTEMPLATE*;

extern "C" {
CE_EXPORT int GetSystemMetrics(int index);

CE_EXPORT ATOM RegisterClassW(const WNDCLASSW* windowClass);
CE_EXPORT BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);
CE_EXPORT HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style,
                               int x, int y, int width, int height, HWND parent, HMENU menuOrId,
                               HINSTANCE instance, LPVOID createParam);
CE_EXPORT BOOL DestroyWindow(HWND window);
CE_EXPORT BOOL IsWindow(HWND window);
CE_EXPORT BOOL IsWindowVisible(HWND window);
CE_EXPORT BOOL IsWindowEnabled(HWND window);
CE_EXPORT BOOL EnableWindow(HWND window, BOOL enable);
CE_EXPORT BOOL ShowWindow(HWND window, int command);
CE_EXPORT BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height,
                            UINT flags);
CE_EXPORT BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
// Window rectangles are in screen coordinates; the client rectangle starts at 0, 0.
CE_EXPORT BOOL GetWindowRect(HWND window, LPRECT rect);
CE_EXPORT BOOL GetClientRect(HWND window, LPRECT rect);
CE_EXPORT BOOL ClientToScreen(HWND window, LPPOINT point);
CE_EXPORT BOOL ScreenToClient(HWND window, LPPOINT point);
CE_EXPORT HWND GetParent(HWND window);
CE_EXPORT HWND GetDlgItem(HWND dialog, int id);
CE_EXPORT int GetDlgCtrlID(HWND window);
CE_EXPORT LONG_PTR GetWindowLongPtrW(HWND window, int index);
CE_EXPORT LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value);
CE_EXPORT LRESULT CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wParam,
                                  LPARAM lParam);

CE_EXPORT BOOL SetWindowTextW(HWND window, LPCWSTR text);
CE_EXPORT int GetWindowTextW(HWND window, LPWSTR buffer, int capacity);
CE_EXPORT int GetWindowTextLengthW(HWND window);

CE_EXPORT LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
CE_EXPORT BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// GetMessageW returns 0 for WM_QUIT, -1 for a bad window filter, else nonzero. Filters other
// than 0, 0 for the message range are not supported.
CE_EXPORT BOOL GetMessageW(LPMSG message, HWND window, UINT filterMin, UINT filterMax);
CE_EXPORT BOOL PeekMessageW(LPMSG message, HWND window, UINT filterMin, UINT filterMax,
                            UINT removeFlags);
CE_EXPORT BOOL TranslateMessage(const MSG* message);
CE_EXPORT LRESULT DispatchMessageW(const MSG* message);
CE_EXPORT void PostQuitMessage(int exitCode);
CE_EXPORT LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Dialogs. The dialog procedure's first message is WM_INITDIALOG (wParam: the control that
// will get the focus; lParam: initParam); returning TRUE gives the focus to that control.
// Messages it does not handle (returns FALSE) get the default dialog handling (DefDlgProcW).
// A dialog with WS_VISIBLE is shown once WM_INITDIALOG has returned, or earlier when a message
// box or dialog that it owns opens first; a modal dialog shows when its loop starts, with or
// without WS_VISIBLE. A modal dialog disables its owner while it runs and gives the focus back
// when it ends.
CE_EXPORT INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate,
                                          HWND owner, DLGPROC procedure, LPARAM initParam);
CE_EXPORT HWND CreateDialogIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate,
                                          HWND owner, DLGPROC procedure, LPARAM initParam);
// Ends a modal dialog from any thread: its modal loop returns `result` and destroys it.
CE_EXPORT BOOL EndDialog(HWND dialog, INT_PTR result);
// Enter sends WM_COMMAND IDOK to the dialog, Esc WM_COMMAND IDCANCEL; other messages for the
// dialog or its controls are dispatched. FALSE when the message is not for the dialog.
CE_EXPORT BOOL IsDialogMessageW(HWND dialog, LPMSG message);
// The default dialog handling alone; the dialog procedure is not called again.
CE_EXPORT LRESULT DefDlgProcW(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Dialog units of `dialog` to pixels.
CE_EXPORT BOOL MapDialogRect(HWND dialog, LPRECT rect);

CE_EXPORT BOOL InvalidateRect(HWND window, LPCRECT rect, BOOL erase);
CE_EXPORT BOOL ValidateRect(HWND window, LPCRECT rect);
CE_EXPORT BOOL UpdateWindow(HWND window);
CE_EXPORT BOOL GetUpdateRect(HWND window, LPRECT rect, BOOL erase);
CE_EXPORT HDC BeginPaint(HWND window, LPPAINTSTRUCT paint);
CE_EXPORT BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
// A DC for the client area of `window` (NULL: the whole screen's desktop layer).
CE_EXPORT HDC GetDC(HWND window);
CE_EXPORT HDC GetWindowDC(HWND window);
CE_EXPORT int ReleaseDC(HWND window, HDC dc);

CE_EXPORT HWND SetFocus(HWND window);
CE_EXPORT HWND GetFocus();
// A timer of `window` that posts WM_TIMER (wParam = id) to it every `elapseMs` milliseconds,
// one at a time as the window's thread takes them; SetTimer again with the same id restarts it.
// Timer procedures are not supported: `procedure` must be null (ERROR_NOT_SUPPORTED).
CE_EXPORT UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapseMs, void* procedure);
CE_EXPORT BOOL KillTimer(HWND window, UINT_PTR id);
// The key's state as of the keyboard message the calling thread last took from its queue:
// the high bit (a negative value) while it is down.
CE_EXPORT SHORT GetKeyState(int virtualKey);
CE_EXPORT HWND GetActiveWindow();
CE_EXPORT HWND SetActiveWindow(HWND window);
CE_EXPORT BOOL SetForegroundWindow(HWND window);
CE_EXPORT HWND GetForegroundWindow();
CE_EXPORT HWND SetCapture(HWND window);
CE_EXPORT BOOL ReleaseCapture();
CE_EXPORT HWND GetCapture();

// MB_OK and MB_OKCANCEL boxes; any other button type fails with 0. A NULL caption shows
// "Error". The box is modal on the calling thread, centred on the screen above every window,
// and answered by a tap on a button, Enter (IDOK), Esc (IDCANCEL, or IDOK for an MB_OK box) or
// the host (platform/message_boxes.h).
CE_EXPORT int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);

// Icons are looked up as RT_GROUP_ICON or RT_ICON resources of `instance`; the handle is opaque
// (the stand-in does not draw icons). NULL when there is no such resource.
CE_EXPORT HICON LoadIconW(HINSTANCE instance, LPCWSTR name);
CE_EXPORT BOOL DestroyIcon(HICON icon);

CE_EXPORT BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom);
CE_EXPORT BOOL SetRectEmpty(LPRECT rect);
CE_EXPORT BOOL IsRectEmpty(const RECT* rect);
CE_EXPORT BOOL PtInRect(const RECT* rect, POINT point);
CE_EXPORT BOOL OffsetRect(LPRECT rect, int dx, int dy);
CE_EXPORT BOOL InflateRect(LPRECT rect, int dx, int dy);
CE_EXPORT BOOL IntersectRect(LPRECT result, const RECT* a, const RECT* b);
CE_EXPORT BOOL UnionRect(LPRECT result, const RECT* a, const RECT* b);
CE_EXPORT BOOL EqualRect(const RECT* a, const RECT* b);
CE_EXPORT BOOL CopyRect(LPRECT to, const RECT* from);
CE_EXPORT int MulDiv(int number, int numerator, int denominator);
}

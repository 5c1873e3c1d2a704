// CCmdTarget's command routing and CWnd: binding objects to windows, subclassing, the route of
// a message through the message maps to the window's original procedure, and the window
// operations the framework wraps. A CException* that escapes a message or command handler is
// reported with its message box and deleted by the window procedure, and the program goes on.
#include <vector>

#include "handle_map.h"
#include "internal.h"

// A message enters at AfxWndProc, which finds the CWnd in the permanent handle map and passes it
// to AfxCallWndProc. WindowProc then tries OnWndMsg and turns to DefWindowProc when no handler
// took the message. WM_COMMAND takes its own way through OnCommand and OnCmdMsg, matched by
// notification code and identifier. Attach and Detach change the map and m_hWnd together, and
// subclassing adds the swap of window procedures on top. The per-thread stack of messages in hand
// lets a handler call Default without passing its parameters on.
IMPLEMENT_DYNAMIC(CWnd, CObject)

const CWnd CWnd::wndTop(HWND_TOP);
const CWnd CWnd::wndBottom(HWND_BOTTOM);
const CWnd CWnd::wndTopMost(HWND_TOPMOST);
const CWnd CWnd::wndNoTopMost(HWND_NOTOPMOST);

namespace {

HandleMap<HWND, CWnd>& windows() {
    // Built on first use, so a CWnd that needs it during static initialisation does not depend on
    // the order in which source files are initialised.
    static HandleMap<HWND, CWnd> map({
        [](HWND window) { return IsWindow(window) != FALSE; },
        [](CWnd& wrapper, HWND window) { wrapper.m_hWnd = window; },
        [](CWnd& wrapper) { wrapper.m_hWnd = nullptr; },
    });
    return map;
}

// The messages being handled on this thread, innermost last, for CWnd::Default.
thread_local std::vector<MSG> messagesInHand;

// Keeps the message on the stack of messages in hand while its handler runs, however it ends.
class MessageInHand {
  public:
    explicit MessageInHand(const MSG& message) { messagesInHand.push_back(message); }
    ~MessageInHand() { messagesInHand.pop_back(); }
    // A copy would pop a second time for a single push, and Default would then see the wrong
    // message.
    MessageInHand(const MessageInHand&) = delete;
    MessageInHand& operator=(const MessageInHand&) = delete;
};

bool isPlacementHandle(const CWnd* wnd) {
    return wnd == &CWnd::wndTop || wnd == &CWnd::wndBottom || wnd == &CWnd::wndTopMost ||
           wnd == &CWnd::wndNoTopMost;
}

}  // namespace

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
    // An entry with message 0 ends a table, and a map without a base getter ends the chain; both
    // search loops rely on these two marks.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
    static const AFX_MSGMAP map = {nullptr, &entries[0]};
    return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

BOOL CCmdTarget::OnCmdMsg(UINT id, int code) {
    // The search goes from the most derived class to its bases and stops at the first match, so a
    // derived class's entry hides its base's.
    for (const AFX_MSGMAP* map = GetMessageMap(); map != nullptr;
         map = map->pfnGetBaseMap != nullptr ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* entry = map->lpEntries; entry->nMessage != 0; ++entry) {
            // Both ends of the identifier range belong to it, so an entry for one command has nID
            // equal to nLastID.
            if (entry->nMessage == WM_COMMAND && entry->nCode == static_cast<UINT>(code) &&
                id >= entry->nID && id <= entry->nLastID) {
                entry->pfn(this, 0, 0);
                return TRUE;
            }
        }
    }
    return FALSE;
}

CWnd::~CWnd() {
    // These four objects hold z-order constants instead of window handles, so there is no binding
    // to undo.
    if (isPlacementHandle(this)) return;
    AfxForgetMainWindow(this);
    // The original procedure must go back while the window still exists, or its next message would
    // reach AfxWndProc with no object to serve it. UnsubclassWindow detaches as well, and the
    // Detach below then finds a null handle and does nothing to the map.
    if (m_pfnSuper != nullptr && IsWindow(m_hWnd)) UnsubclassWindow();
    Detach();
}

CWnd* CWnd::FromHandle(HWND window) { return windows().fromHandle<CWnd>(window); }

CWnd* CWnd::FromHandlePermanent(HWND window) { return windows().permanent(window); }

BOOL CWnd::Attach(HWND window) {
    // An object is bound to one window at a time; it must be detached before it can take another.
    if (window == nullptr || m_hWnd != nullptr) return FALSE;
    m_hWnd = window;
    windows().attach(window, this);
    return TRUE;
}

HWND CWnd::Detach() {
    const HWND window = m_hWnd;
    if (window != nullptr) windows().detach(window, this);
    m_hWnd = nullptr;
    m_pfnSuper = nullptr;
    return window;
}

BOOL CWnd::SubclassWindow(HWND window) {
    // Attached before the procedure is swapped, because AfxWndProc looks the object up by handle
    // and would otherwise pass messages to DefWindowProcW, past the control's own procedure.
    if (!IsWindow(window) || !Attach(window)) return FALSE;
    m_pfnSuper = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
    return SubclassWindow(::GetDlgItem(parent->m_hWnd, static_cast<int>(id)));
}

HWND CWnd::UnsubclassWindow() {
    if (m_pfnSuper != nullptr)
        SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    return Detach();
}

CWnd* CWnd::GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }

CWnd* CWnd::GetParent() const { return FromHandle(::GetParent(m_hWnd)); }

BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int width, int height, UINT flags) {
    // A null insertAfter has the same effect as wndTop, since HWND_TOP is the null handle.
    return ::SetWindowPos(m_hWnd, insertAfter != nullptr ? insertAfter->m_hWnd : nullptr, x, y,
                          width, height, flags);
}

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint) {
    ::MoveWindow(m_hWnd, x, y, width, height, repaint);
}

void CWnd::MoveWindow(LPCRECT rect, BOOL repaint) {
    MoveWindow(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, repaint);
}

CWnd* CWnd::SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }

BOOL CWnd::DestroyWindow() {
    // For an attached window served by AfxWndProc, m_hWnd is cleared at the end of WM_DESTROY, so
    // a second call returns FALSE here.
    if (m_hWnd == nullptr) return FALSE;
    return ::DestroyWindow(m_hWnd);
}

void CWnd::GetWindowText(CString& text) const {
    const int length = GetWindowTextLength();
    // The capacity counts the terminator, for which GetBuffer(length) has made room. The string is
    // then cut to what was really copied, which can be less than the length asked for beforehand.
    const int copied = ::GetWindowTextW(m_hWnd, text.GetBuffer(length), length + 1);
    text.ReleaseBuffer(copied);
}

int CWnd::GetWindowText(LPWSTR buffer, int capacity) const {
    return ::GetWindowTextW(m_hWnd, buffer, capacity);
}

CDC* CWnd::GetDC() { return CDC::FromHandle(::GetDC(m_hWnd)); }

int CWnd::ReleaseDC(CDC* dc) {
    // The handle is read first because the CDC may be a temporary one that is dropped below; the
    // caller must not use dc afterwards.
    const HDC handle = dc->m_hDC;
    const int released = ::ReleaseDC(m_hWnd, handle);
    AfxReleaseTemporaryDC(handle);
    return released;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    return ::SendMessageW(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    return ::PostMessageW(m_hWnd, message, wParam, lParam);
}

HICON CWnd::SetIcon(HICON icon, BOOL bigIcon) {
    return reinterpret_cast<HICON>(
        SendMessage(WM_SETICON, bigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
}

int CWnd::MessageBox(LPCWSTR text, LPCWSTR caption, UINT type) {
    return ::MessageBoxW(m_hWnd, text, caption != nullptr ? caption : AfxGetAppName(), type);
}

void CWnd::DoDataExchange(CDataExchange*) {}

BOOL CWnd::UpdateData(BOOL saveAndValidate) {
    CDataExchange exchange(this, saveAndValidate);
    DoDataExchange(&exchange);
    // The result is TRUE whenever the exchange returns; an exception thrown by DoDataExchange
    // passes through to the caller.
    return TRUE;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result))
        result = DefWindowProc(message, wParam, lParam);
    return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_COMMAND) {
        // FALSE means that no entry matched, and WindowProc then gives the command to
        // DefWindowProc. The message loop below is not tried for WM_COMMAND.
        if (!OnCommand(wParam, lParam)) return FALSE;
        *result = 0;
        return TRUE;
    }
    for (const AFX_MSGMAP* map = GetMessageMap(); map != nullptr;
         map = map->pfnGetBaseMap != nullptr ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* entry = map->lpEntries; entry->nMessage != 0; ++entry) {
            if (entry->nMessage == message) {
                *result = entry->pfn(this, wParam, lParam);
                return TRUE;
            }
        }
    }
    return FALSE;
}

// The low word carries the command or control identifier and the high word the notification code,
// which is 0 for a menu command.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM) { return OnCmdMsg(LOWORD(wParam), HIWORD(wParam)); }

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // A subclassed control keeps its own behaviour through its original procedure; DefWindowProcW
    // alone would lose it.
    if (m_pfnSuper != nullptr) return CallWindowProcW(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return DefWindowProcW(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default() {
    if (messagesInHand.empty()) return 0;
    // The innermost message is meant, with the parameters as they arrived, whatever the handler
    // has done to its own copies. Outside a handler there is none, and the result is 0.
    const MSG message = messagesInHand.back();
    return DefWindowProc(message.message, message.wParam, message.lParam);
}

LRESULT AfxReportHandlerException(CException* error, UINT message) {
    error->ReportError(MB_ICONEXCLAMATION);
    error->Delete();
    return message == WM_CREATE ? -1 : 0;
}

LRESULT AfxCallWndProc(CWnd* wnd, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    try {
        // Declared inside the try block, so the message is already off the stack when the catch
        // clause shows its box, which handles further messages itself.
        const MessageInHand inHand(MSG{window, message, wParam, lParam, 0, POINT{0, 0}});
        result = wnd->WindowProc(message, wParam, lParam);
    } catch (CException* error) {
        result = AfxReportHandlerException(error, message);
    }
    // Done after the handler, which can thus still use the window. The handler may have detached
    // the object already, hence the comparison. Restoring the original procedure lets it receive
    // what follows, such as WM_NCDESTROY.
    if (message == WM_DESTROY && wnd->m_hWnd == window) {
        AfxForgetMainWindow(wnd);
        wnd->UnsubclassWindow();
    }
    return result;
}

LRESULT AfxWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* wnd = CWnd::FromHandlePermanent(window);
    // Covers messages that arrive while no object is attached, for instance after WM_DESTROY has
    // undone the binding of a window that was never subclassed.
    if (wnd == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    return AfxCallWndProc(wnd, window, message, wParam, lParam);
}

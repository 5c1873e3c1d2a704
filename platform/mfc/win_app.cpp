// CWinApp, the one application object, and the framework's global accessors and application
// message box.
#include "internal.h"

// Registers the application object in its constructor and answers the global accessors from that
// pointer, with null or an empty name when there is none. SetCurrentHandles comes before
// InitInstance, since it resets the exit code and settles the name. Run then dispatches messages
// until the loop ends and leaves through ExitInstance, which returns the code held in quitCode_.
IMPLEMENT_DYNAMIC(CWinApp, CObject)

namespace {
CWinApp* currentApp = nullptr;
}

CWinApp::CWinApp(LPCWSTR appName) : nameGiven_(appName != nullptr), appName_(appName) {
    if (nameGiven_) m_pszAppName = appName_;
    currentApp = this;
}

CWinApp::~CWinApp() {
    // Only the registered object clears the pointer; one constructed later may have taken its
    // place.
    if (currentApp == this) currentApp = nullptr;
}

void CWinApp::SetCurrentHandles() {
    m_hInstance = GetModuleHandleW(nullptr);
    quitCode_ = 0;
    if (nameGiven_) return;
    WCHAR path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    // For "\Dir\App.exe" the last backslash is at 4, so Mid(5) gives "App.exe", and the dot at 3
    // leaves "App". Without a backslash, -1 + 1 keeps the whole path.
    const CString fileName = CString(path).Mid(CString(path).ReverseFind(u'\\') + 1);
    const int dot = fileName.ReverseFind(u'.');
    appName_ = dot >= 0 ? fileName.Left(dot) : fileName;
    // Set again after the assignment, which can move the characters that m_pszAppName points to.
    m_pszAppName = appName_;
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::Run() {
    MSG message;
    // GetMessageW returns 0 for WM_QUIT and -1 on failure; both end the loop.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    if (message.message == WM_QUIT) quitCode_ = static_cast<int>(message.wParam);
    return ExitInstance();
}

int CWinApp::ExitInstance() {
    MSG message;
    // Empties the queue, so a WM_QUIT posted during an InitInstance that returned FALSE still sets
    // the exit code, although Run never saw it. The last one wins.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        if (message.message == WM_QUIT) quitCode_ = static_cast<int>(message.wParam);
    return quitCode_;
}

HICON CWinApp::LoadIcon(UINT id) const {
    return LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(id));
}

void CWinApp::SetRegistryKey(LPCWSTR registryKey) {
    registryKey_ = registryKey;
    m_pszRegistryKey = registryKey_;
}

CWinApp* AfxGetApp() { return currentApp; }

CWnd* AfxGetMainWnd() { return currentApp != nullptr ? currentApp->m_pMainWnd : nullptr; }

void AfxForgetMainWindow(const CWnd* window) {
    if (currentApp != nullptr && currentApp->m_pMainWnd == window) currentApp->m_pMainWnd = nullptr;
}

LPCWSTR AfxGetAppName() {
    return currentApp != nullptr && currentApp->m_pszAppName != nullptr ? currentApp->m_pszAppName
                                                                        : u"";
}

HINSTANCE AfxGetInstanceHandle() { return GetModuleHandleW(nullptr); }

HINSTANCE AfxGetResourceHandle() { return GetModuleHandleW(nullptr); }

int AfxMessageBox(LPCWSTR text, UINT type, UINT) {
    // An icon the caller chose is kept, and boxes with buttons other than OK or OK and Cancel get
    // none added.
    if ((type & MB_ICONMASK) == 0) {
        const UINT buttons = type & MB_TYPEMASK;
        if (buttons == MB_OK || buttons == MB_OKCANCEL) type |= MB_ICONEXCLAMATION;
    }
    const CWnd* main = AfxGetMainWnd();
    return MessageBoxW(main != nullptr ? main->m_hWnd : nullptr, text, AfxGetAppName(), type);
}

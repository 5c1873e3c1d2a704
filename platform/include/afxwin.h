// The framework's window classes: CCmdTarget with message maps, CWnd over a window, CDialog
// over a modal dialog from a RT_DIALOG resource, the controls CEdit and CStatic, the paint DC,
// data exchange with DDX_Control, and the application object CWinApp.
//
// How messages reach a handler: a CWnd attached to a window subclasses it, so the window's
// messages first go to CWnd::WindowProc, which looks them up in the message maps (OnWndMsg);
// what no map handles goes to the window's original procedure (DefWindowProc). A handler's base
// version (CWnd::OnPaint and so on) hands the message being handled to that original procedure
// (Default). A modal CDialog binds itself to its window at WM_INITDIALOG and calls OnInitDialog;
// IDOK and IDCANCEL commands (Enter, Esc, the caption OK button) go to OnOK and OnCancel. The
// last message a window gets is WM_DESTROY; after it the CWnd lets go of the window.
//
// Not modelled: frame windows, documents and views, menus and command UI, modeless dialogs,
// dialog initialisation resources, message reflection, OLE.
#pragma once

#include "afx.h"
#include "afxgdi.h"
#include "afxmsg.h"
#include "atltypes.h"
#include "windows.h"

class CCmdTarget : public CObject {
  public:
    // Runs the handler that the message maps give for command `id` with notification `code`;
    // FALSE when there is none.
    virtual BOOL OnCmdMsg(UINT id, int code);

    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;
};

class CWnd : public CCmdTarget {
    DECLARE_DYNAMIC(CWnd)
  public:
    CWnd() = default;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;
    // Lets go of its window (it does not destroy it).
    ~CWnd() override;

    HWND m_hWnd = nullptr;

    // Stand-ins for the placement handles of SetWindowPos.
    static const CWnd wndTop;
    static const CWnd wndBottom;
    static const CWnd wndTopMost;
    static const CWnd wndNoTopMost;

    HWND GetSafeHwnd() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }
    // The object bound to `window`, or a temporary one when none is.
    static CWnd* FromHandle(HWND window);
    // The object bound to `window`, or NULL.
    static CWnd* FromHandlePermanent(HWND window);

    BOOL Attach(HWND window);
    HWND Detach();
    // Binds the object to `window` and routes the window's messages through its message maps.
    BOOL SubclassWindow(HWND window);
    BOOL SubclassDlgItem(UINT id, CWnd* parent);
    HWND UnsubclassWindow();

    CWnd* GetDlgItem(int id) const;
    CWnd* GetParent() const;
    BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int width, int height, UINT flags);
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
    void MoveWindow(LPCRECT rect, BOOL repaint = TRUE);
    void GetClientRect(LPRECT rect) const { ::GetClientRect(m_hWnd, rect); }
    void GetWindowRect(LPRECT rect) const { ::GetWindowRect(m_hWnd, rect); }
    BOOL ShowWindow(int command) { return ::ShowWindow(m_hWnd, command); }
    BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
    BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
    void UpdateWindow() { ::UpdateWindow(m_hWnd); }
    CWnd* SetFocus();
    virtual BOOL DestroyWindow();

    void SetWindowText(LPCWSTR text) { ::SetWindowTextW(m_hWnd, text); }
    void GetWindowText(CString& text) const;
    int GetWindowText(LPWSTR buffer, int capacity) const;
    int GetWindowTextLength() const { return ::GetWindowTextLengthW(m_hWnd); }

    // A temporary DC for the client area, to be given back with ReleaseDC.
    CDC* GetDC();
    int ReleaseDC(CDC* dc);
    void InvalidateRect(LPCRECT rect, BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, rect, erase); }
    void Invalidate(BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, erase); }

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    HICON SetIcon(HICON icon, BOOL bigIcon);
    // A message box owned by this window; a NULL caption shows the application's name.
    int MessageBox(LPCWSTR text, LPCWSTR caption = nullptr, UINT type = MB_OK);

    virtual void DoDataExchange(class CDataExchange* dx);
    BOOL UpdateData(BOOL saveAndValidate = TRUE);

    // The whole route of one message: the message maps, then DefWindowProc.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The handler the message maps give; FALSE when none does.
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    // The window's own procedure from before the subclassing (or DefWindowProcW).
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The message being handled on this thread, given to DefWindowProc.
    LRESULT Default();

    // The base handling of the messages the message-map macros name.
    afx_msg void OnPaint() { Default(); }
    afx_msg void OnDestroy() { Default(); }
    afx_msg void OnLButtonDown(UINT, CPoint) { Default(); }
    afx_msg void OnLButtonUp(UINT, CPoint) { Default(); }
    afx_msg void OnMouseMove(UINT, CPoint) { Default(); }

  protected:
    WNDPROC m_pfnSuper = nullptr;

  private:
    explicit CWnd(HWND placement) : m_hWnd(placement) {}
};

// The window procedure of every subclassed window.
LRESULT AfxWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT AfxCallWndProc(CWnd* wnd, HWND window, UINT message, WPARAM wParam, LPARAM lParam);

class CDataExchange {
  public:
    CDataExchange(CWnd* dialog, BOOL saveAndValidate)
        : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}
    // The control `id` of the dialog, or NULL (reported to the debug output) when it has none.
    HWND PrepareCtrl(int id);

    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
};

// Binds control `id` of the dialog to `control` (once; later calls leave it bound).
void DDX_Control(CDataExchange* dx, int id, CWnd& control);

class CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)
  public:
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);

    // Runs the dialog from template resource `templateId` and returns the EndDialog result;
    // -1 when the template or the dialog cannot be created. With no parent, the application's
    // main window (when it is another window) owns the dialog and is disabled while it runs.
    virtual INT_PTR DoModal();
    // Binds the controls (UpdateData(FALSE)); TRUE gives the focus to the first control.
    virtual BOOL OnInitDialog();
    // Ends the modal loop with `result`; callable from any thread.
    void EndDialog(int result);

    CWnd* m_pParentWnd;

  protected:
    virtual void OnOK();
    virtual void OnCancel();
    // The owner of the modal window: the parent, else the main window when that is another one.
    HWND ModalOwner() const;

    DECLARE_MESSAGE_MAP()

  private:
    static INT_PTR AfxDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    UINT templateId_;
};

class CEdit : public CWnd {
    DECLARE_DYNAMIC(CEdit)
};

class CStatic : public CWnd {
    DECLARE_DYNAMIC(CStatic)
};

// BeginPaint / EndPaint for the lifetime of the object.
class CPaintDC : public CDC {
    DECLARE_DYNAMIC(CPaintDC)
  public:
    explicit CPaintDC(CWnd* window);
    ~CPaintDC() override;

    PAINTSTRUCT m_ps;

  protected:
    HWND m_hWnd;
};

class CWinApp : public CCmdTarget {
    DECLARE_DYNAMIC(CWinApp)
  public:
    // The one application object. Without a name it takes the executable's base name when the
    // program starts (platform::runApplication).
    explicit CWinApp(LPCWSTR appName = nullptr);
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;
    ~CWinApp() override;

    virtual BOOL InitInstance();
    // The message loop, for an application whose InitInstance returned TRUE; ends at WM_QUIT
    // and returns ExitInstance().
    virtual int Run();
    // The exit code: that of a quit message posted on this thread, else 0.
    virtual int ExitInstance();

    HICON LoadIcon(UINT id) const;
    void SetRegistryKey(LPCWSTR registryKey);
    // Called as the program starts: the module handle, and the name when none was given.
    void SetCurrentHandles();

    LPCWSTR m_pszAppName = nullptr;
    LPCWSTR m_pszRegistryKey = nullptr;
    HINSTANCE m_hInstance = nullptr;
    CWnd* m_pMainWnd = nullptr;

  private:
    bool nameGiven_;
    CString appName_;
    CString registryKey_;
    int quitCode_ = 0;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
LPCWSTR AfxGetAppName();
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
// A message box owned by the main window, captioned with the application's name. A type with
// no icon gets one: the exclamation mark for MB_OK and MB_OKCANCEL.
int AfxMessageBox(LPCWSTR text, UINT type = MB_OK, UINT helpId = 0);

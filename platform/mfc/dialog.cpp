// CDialog: a modal dialog from the program's RT_DIALOG resource, bound to its object at
// WM_INITDIALOG; and dialog data exchange (DDX_Control).
#include "internal.h"

// Runs a modal dialog and ties its window to a C++ object. DoModal finds the template and passes
// the object's address through the platform's dialog call; AfxDlgProc gets it back at
// WM_INITDIALOG, subclasses the window and only then calls OnInitDialog, which needs m_hWnd. OK
// and Cancel arrive through the message map and end the dialog with their own ids.
IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, OnOK)
ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT templateId, CWnd* parent) : m_pParentWnd(parent), templateId_(templateId) {}

HWND CDialog::ModalOwner() const {
    if (m_pParentWnd != nullptr) return m_pParentWnd->m_hWnd;
    const CWnd* main = AfxGetMainWnd();
    // A dialog that is itself the main window cannot be its own owner, so it gets none.
    return main != nullptr && main != this ? main->m_hWnd : nullptr;
}

INT_PTR CDialog::DoModal() {
    const HINSTANCE module = AfxGetResourceHandle();
    const HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(templateId_), RT_DIALOG);
    if (resource == nullptr || SizeofResource(module, resource) != sizeof(DLGTEMPLATE)) {
        NKDbgPrintfW(u"CDialog: no dialog template %u\r\n", templateId_);
        return -1;
    }
    const auto* dialogTemplate =
        static_cast<const DLGTEMPLATE*>(LockResource(LoadResource(module, resource)));
    const INT_PTR result =
        DialogBoxIndirectParamW(AfxGetInstanceHandle(), dialogTemplate, ModalOwner(),
                                &CDialog::AfxDlgProc, reinterpret_cast<LPARAM>(this));
    // Lets go of a handle whose window has ended, so the object does not keep a stale one.
    if (m_hWnd != nullptr) Detach();
    return result;
}

INT_PTR CDialog::AfxDlgProc(HWND window, UINT message, WPARAM, LPARAM lParam) {
    if (message != WM_INITDIALOG) return FALSE;
    auto* dialog = reinterpret_cast<CDialog*>(lParam);
    dialog->SubclassWindow(window);
    try {
        return dialog->OnInitDialog();
    } catch (CException* error) {
        // The exception is turned into a result here because it must not unwind through the
        // platform's dialog code.
        return AfxReportHandlerException(error, message);
    }
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::EndDialog(int result) { ::EndDialog(m_hWnd, result); }

void CDialog::OnOK() {
    // A failed exchange leaves the dialog open so the input can be corrected.
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

HWND CDataExchange::PrepareCtrl(int id) {
    const HWND control = ::GetDlgItem(m_pDlgWnd->m_hWnd, id);
    if (control == nullptr) NKDbgPrintfW(u"DDX_Control: the dialog has no control %d\r\n", id);
    return control;
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
    // The exchange runs more than once, at start and again on OK; a control already bound must not
    // be subclassed twice.
    if (control.m_hWnd != nullptr) return;
    if (const HWND window = dx->PrepareCtrl(id)) control.SubclassWindow(window);
}

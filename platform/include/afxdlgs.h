// The framework's file dialog: CFileDialog over the platform's file-open dialog. The filter
// comes in the framework's form, entries and their parts separated by '|' ("image
// file|*.bmp;*.jpg|"), and is handed to the platform as pairs of NUL-terminated strings ended
// by an empty one, whether or not the last '|' is there.
#pragma once

#include <string>

#include "afxwin.h"

class CFileDialog : public CDialog {
    DECLARE_DYNAMIC(CFileDialog)
  public:
    // The platform has only the open dialog: for a save dialog (openFileDialog FALSE) DoModal
    // returns IDCANCEL.
    explicit CFileDialog(BOOL openFileDialog, LPCWSTR defaultExtension = nullptr,
                         LPCWSTR fileName = nullptr,
                         DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                         LPCWSTR filter = nullptr, CWnd* parent = nullptr);

    // IDOK when a file was chosen, IDCANCEL otherwise. Set m_ofn (lpstrInitialDir ...) before.
    INT_PTR DoModal() override;
    // The chosen file's full path, and its name alone.
    CString GetPathName() const { return CString(m_szFileName); }
    CString GetFileName() const;

    OPENFILENAMEW m_ofn;

  protected:
    BOOL m_bOpenFileDialog;
    WCHAR m_szFileName[MAX_PATH];
    WCHAR m_szFileTitle[MAX_PATH];
    std::u16string m_filter;
    CString m_defaultExtension;
};

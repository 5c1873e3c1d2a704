// CFileDialog over GetOpenFileNameW, with the framework's '|'-separated filter turned into the
// platform's list of NUL-terminated strings.
#include "afxdlgs.h"

// Prepares an OPENFILENAMEW in the constructor and shows the platform's file dialog with it in
// DoModal. The structure points into the object's own buffers and strings, so these must stay in
// place and alive until the dialog has returned; the chosen name is then read from the title
// buffer.
IMPLEMENT_DYNAMIC(CFileDialog, CDialog)

namespace {

std::u16string filterListOf(LPCWSTR filter) {
    if (filter == nullptr || *filter == 0) return {};
    std::u16string list(filter);
    for (auto& c : list)
        if (c == u'|') c = 0;
    // The list ends with an empty string, hence two NULs. "Text|*.txt" gets both here, while a
    // filter ending in '|' already has the first.
    if (list.back() != 0) list += u'\0';
    list += u'\0';
    return list;
}

}  // namespace

CFileDialog::CFileDialog(BOOL openFileDialog, LPCWSTR defaultExtension, LPCWSTR fileName,
                         DWORD flags, LPCWSTR filter, CWnd* parent)
    : CDialog(0, parent),
      m_ofn{},
      m_bOpenFileDialog(openFileDialog),
      m_szFileName{},
      m_szFileTitle{},
      m_filter(filterListOf(filter)),
      m_defaultExtension(defaultExtension) {
    if (fileName != nullptr) {
        const std::u16string_view name(fileName);
        // copy writes no terminator; the zeroed buffer supplies it after at most MAX_PATH - 1
        // characters.
        name.substr(0, MAX_PATH - 1).copy(m_szFileName, MAX_PATH - 1);
    }
    m_ofn.lStructSize = sizeof(OPENFILENAMEW);
    m_ofn.hInstance = AfxGetInstanceHandle();
    m_ofn.lpstrFilter = m_filter.empty() ? nullptr : m_filter.c_str();
    m_ofn.nFilterIndex = 1;
    m_ofn.lpstrFile = m_szFileName;
    m_ofn.nMaxFile = MAX_PATH;
    m_ofn.lpstrFileTitle = m_szFileTitle;
    m_ofn.nMaxFileTitle = MAX_PATH;
    m_ofn.Flags = flags;
    m_ofn.lpstrDefExt =
        defaultExtension != nullptr ? static_cast<LPCWSTR>(m_defaultExtension) : nullptr;
}

INT_PTR CFileDialog::DoModal() {
    if (!m_bOpenFileDialog) return IDCANCEL;
    // Looked up at show time, since the main window may not have existed at construction.
    m_ofn.hwndOwner = ModalOwner();
    return GetOpenFileNameW(&m_ofn) ? IDOK : IDCANCEL;
}

CString CFileDialog::GetFileName() const { return CString(m_szFileTitle); }

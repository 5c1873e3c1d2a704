// The update and preview commands of the main dialog: the picture named in the path field goes,
// unchanged when it is ready and converted otherwise, to the progress dialog or the preview,
// which runs modally; a converted ".tmp" file is deleted once that dialog has closed. Each
// command replaces (and frees) the child dialog of the command before it.
#include "picture/picture_file.h"
#include "picture/preview.h"
#include "shell/tindral_dlg.h"
#include "update/quorvel_process.h"
#include "update/update_messages.h"

BOOL CTindralDlg::PreparePicture(BOOL emptyPathEnds, CString& childPath, CString& fileToDelete) {
    m_editPicturePath.GetWindowText(m_strPicturePath);
    if (emptyPathEnds && m_strPicturePath.IsEmpty()) return FALSE;
    CFileStatus status;
    if (!CFile::GetStatus(m_strPicturePath, status)) {
        MessageBox(kImageMissingText, nullptr, MB_OK);
        return FALSE;
    }
    fileToDelete.Empty();
    if (IsReadyBitmap(m_strPicturePath)) {
        childPath = m_strPicturePath;
        return TRUE;
    }
    const CString converted = m_strPicturePath + u".tmp";
    if (!ConvertPicture(m_strPicturePath, converted)) return FALSE;
    childPath = converted;
    fileToDelete = converted;
    return TRUE;
}

void CTindralDlg::OnStartUpdate() {
    CString childPath;
    CString fileToDelete;
    if (!PreparePicture(TRUE, childPath, fileToDelete)) return;
    delete m_pProcessDlg;
    m_pProcessDlg = new QuorvelProcess(nullptr, childPath);
    m_pProcessDlg->DoModal();
    if (!fileToDelete.IsEmpty()) CFile::Remove(fileToDelete);
}

void CTindralDlg::OnPreview() {
    CString childPath;
    CString fileToDelete;
    if (!PreparePicture(FALSE, childPath, fileToDelete)) return;
    delete m_pPreviewDlg;
    m_pPreviewDlg = new CPreview(nullptr, childPath);
    m_pPreviewDlg->DoModal();
    if (!fileToDelete.IsEmpty()) CFile::Remove(fileToDelete);
}

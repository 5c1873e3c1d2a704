// The progress dialog: construction, control binding and the worker's start.
#include "update/quorvel_process.h"

#include "update/update_worker.h"

IMPLEMENT_DYNAMIC(QuorvelProcess, CDialog)

BEGIN_MESSAGE_MAP(QuorvelProcess, CDialog)
END_MESSAGE_MAP()

QuorvelProcess::QuorvelProcess(CWnd* parent, const CString& picturePath)
    : CDialog(IDD, parent), m_strPicturePath(picturePath), m_hWorkerThread(nullptr) {}

QuorvelProcess::~QuorvelProcess() {
    m_pictureFile.Abort();
    // The handle only; closing it does not stop a worker that is still returning.
    if (m_hWorkerThread != nullptr) CloseHandle(m_hWorkerThread);
}

void QuorvelProcess::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_UPDATE_STATUS, m_statusText);
    DDX_Control(dx, IDC_UPDATE_PROGRESS, m_progress);
}

BOOL QuorvelProcess::OnInitDialog() {
    CDialog::OnInitDialog();
    m_hWorkerThread = CreateThread(nullptr, 0, UpdateThreadProc, this, 0, nullptr);
    m_progress.SendMessage(PBM_SETRANGE, 0, MAKELPARAM(0, kUpdateProgressEnd));
    return TRUE;
}

// Only the worker ends the dialog.
void QuorvelProcess::OnOK() {}
void QuorvelProcess::OnCancel() {}

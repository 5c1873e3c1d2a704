// The progress dialog of an update (template 131): a status text and a progress bar over the
// worker thread that performs the update (update_worker.h). The dialog only displays; the worker
// changes it through synchronous window calls and ends it with EndDialog, always with result 0.
// Enter and Esc do not end it, so the dialog cannot close before the worker has finished.
#pragma once

#include "afxcmn.h"
#include "afxwin.h"
#include "res/resource.h"

class QuorvelProcess : public CDialog {
    DECLARE_DYNAMIC(QuorvelProcess)
  public:
    QuorvelProcess(CWnd* parent, const CString& picturePath);
    // Closes the picture file if it is still open, and lets go of the worker's handle.
    ~QuorvelProcess() override;

    enum { IDD = IDD_QUORVEL_PROCESS };

    // Used by the worker alone while the dialog is open.
    CStatic m_statusText;
    CProgressCtrl m_progress;
    CString m_strPicturePath;
    CFile m_pictureFile;
    HANDLE m_hWorkerThread;

  protected:
    void DoDataExchange(CDataExchange* dx) override;
    // Starts the worker and sets the progress range 0 to 35.
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    DECLARE_MESSAGE_MAP()
};

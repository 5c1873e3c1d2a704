// The main dialog: a full-screen window whose face is the skin pictures, with the picture path
// field and three skinned buttons. Its start-up (OnInitDialog) checks where the program runs,
// offers to close processes on the flash partition, and writes the driver library to
// "\Windows\quorvel.dll", which every way of closing the dialog deletes again.
#pragma once

#include "afxwin.h"
#include "res/resource.h"

class CSkinImage;
class CPreview;
class QuorvelProcess;

class CTindralDlg : public CDialog {
  public:
    explicit CTindralDlg(CWnd* parent = nullptr);
    ~CTindralDlg() override;

    enum { IDD = IDD_TINDRAL_DIALOG };

  protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;

    afx_msg void OnBrowse();
    afx_msg void OnStartUpdate();
    afx_msg void OnExit();
    afx_msg void OnDestroy();
    afx_msg void OnPreview();
    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg void OnMouseMove(UINT flags, CPoint point);

    void DrawButtonUp(int index);
    void DrawButtonDown(int index);
    // A boot picture file of `sourcePath` at `outputPath`; FALSE (after any message) on failure.
    BOOL ConvertPicture(CString sourcePath, CString outputPath);

    DECLARE_MESSAGE_MAP()

  private:
    // The location checks of the start-up: FALSE (after a message box) when the program's path
    // cannot be read, is 200 characters or longer, or starts with "\FlashDisk".
    BOOL CheckProgramLocation();
    void RunButtonCommand(int index);
    // Steps shared by the update and preview commands: reads the picture path field and finds
    // the file to give the child dialog (the chosen one if ready, else its converted ".tmp"
    // copy, which `fileToDelete` then names). FALSE (after any message) ends the command; an
    // empty path ends it silently when `emptyPathEnds`.
    BOOL PreparePicture(BOOL emptyPathEnds, CString& childPath, CString& fileToDelete);

    HICON m_hIcon;
    CDC m_dcMem;  // everything the dialog shows is composed here first
    CSkinImage* m_pSkinUp;
    CSkinImage* m_pSkinDown;
    CString m_strAppDirectory;  // ends in a backslash
    CEdit m_editPicturePath;
    CString m_strPicturePath;
    QuorvelProcess* m_pProcessDlg;
    CPreview* m_pPreviewDlg;
};

// The main dialog's construction, start-up sequence and closing.
#include "shell/tindral_dlg.h"

#include "picture/preview.h"
#include "shell/flash_disk_processes.h"
#include "shell/messages.h"
#include "shell/skin_image.h"
#include "shell/startup_files.h"
#include "update/quorvel_process.h"

namespace {

constexpr LPCWSTR kDriverLibraryPath = u"\\Windows\\quorvel.dll";
constexpr LPCWSTR kDriverLibraryType = u"FILE";
constexpr LPCWSTR kFlashDiskPrefix = u"\\FlashDisk";
// Counts the backslash and nine letters without a terminator, so wcsncmp tests only the start of
// the path: "\FlashDisk\a.exe" and "\FlashDisk2\a.exe" both match.
constexpr std::size_t kFlashDiskPrefixLength = 10;
constexpr DWORD kProgramPathCapacity = 200;

}  // namespace

BEGIN_MESSAGE_MAP(CTindralDlg, CDialog)
ON_COMMAND(IDC_BROWSE, OnBrowse)
ON_COMMAND(IDC_START_UPDATE, OnStartUpdate)
ON_COMMAND(IDC_EXIT, OnExit)
ON_WM_DESTROY()
ON_COMMAND(IDC_PREVIEW, OnPreview)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

CTindralDlg::CTindralDlg(CWnd* parent)
    : CDialog(IDD, parent),
      m_hIcon(AfxGetApp()->LoadIcon(IDR_MAINFRAME)),
      m_pSkinUp(nullptr),
      m_pSkinDown(nullptr),
      m_pProcessDlg(nullptr),
      m_pPreviewDlg(nullptr) {}

CTindralDlg::~CTindralDlg() {
    delete m_pProcessDlg;
    delete m_pPreviewDlg;
    delete m_pSkinUp;
    delete m_pSkinDown;
    // The bitmap's handle is fetched while the DC still exists and deleted after it, because GDI
    // does not delete a bitmap that is selected into a DC.
    const HGDIOBJ screen = GetCurrentObject(m_dcMem, OBJ_BITMAP);
    if (m_dcMem.DeleteDC()) DeleteObject(screen);
}

void CTindralDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_PICTURE_PATH, m_editPicturePath);
}

BOOL CTindralDlg::OnInitDialog() {
    // The base call runs DoDataExchange, which attaches m_editPicturePath to its control; moving
    // the field and setting its text below depend on that.
    CDialog::OnInitDialog();
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);
    SetWindowPos(&wndTopMost, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                 0);
    m_editPicturePath.MoveWindow(20, 165, 130, 20, FALSE);

    CDC* windowDC = GetDC();
    if (!m_dcMem.CreateCompatibleDC(windowDC)) PostQuitMessage(0);
    CBitmap screen;
    // Made from the window's DC: a new memory DC holds a monochrome bitmap, and a bitmap
    // compatible with it would be monochrome too.
    screen.CreateCompatibleBitmap(windowDC, GetSystemMetrics(SM_CXSCREEN),
                                  GetSystemMetrics(SM_CYSCREEN));
    m_dcMem.SelectObject(&screen);
    screen.Detach();  // stays selected for the dialog's life; the destructor deletes it
    ReleaseDC(windowDC);

    WCHAR directory[MAX_PATH];
    GetAppDirectory(directory);
    m_strAppDirectory = directory;
    // The skins draw into m_dcMem, so its screen bitmap has to be selected before the first
    // DrawRegion.
    m_pSkinUp = new CSkinImage(&m_dcMem, m_strAppDirectory + u"Up.bmp");
    m_pSkinDown = new CSkinImage(&m_dcMem, m_strAppDirectory + u"Down.bmp");
    m_pSkinUp->DrawRegion(
        CRect(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)));
    m_editPicturePath.SetWindowText(m_strAppDirectory + u"logo.bmp");

    // The location comes first, so a program refused there does not go on to close processes.
    if (!CheckProgramLocation() || !CloseFlashDiskProcesses(this)) {
        EndDialog(0);
        return FALSE;
    }
    // A file left at this path makes the extraction fail, but the closing that follows reaches
    // OnDestroy, which tries to delete it, so a later start can succeed.
    if (!ExtractDriverLibrary(IDR_DRIVER_LIBRARY, kDriverLibraryType, kDriverLibraryPath)) {
        MessageBox(kReleaseFailedText, kCaptionError, MB_OK | MB_ICONEXCLAMATION);
        EndDialog(0);
        return FALSE;
    }
    return TRUE;
}

BOOL CTindralDlg::CheckProgramLocation() {
    WCHAR programPath[kProgramPathCapacity];
    const DWORD length = GetModuleFileNameW(nullptr, programPath, kProgramPathCapacity);
    if (length == 0) {
        MessageBox(kStartFailedText, kCaptionError, MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    // A path of 199 characters fits with its terminator; a longer one is cut and gives 200, and is
    // refused before the comparison below reads the buffer.
    if (length >= kProgramPathCapacity) {
        MessageBox(kPathTooDeepText, kCaptionError, MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    if (wcsncmp(programPath, kFlashDiskPrefix, kFlashDiskPrefixLength) == 0) {
        MessageBox(kOnFlashDiskText, kCaptionWarning, MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    return TRUE;
}

void CTindralDlg::OnExit() {
    // EndDialog leads to OnDestroy, which deletes the same path again; neither result is checked.
    DeleteFileW(kDriverLibraryPath);
    EndDialog(0);
}

void CTindralDlg::OnDestroy() {
    CDialog::OnDestroy();
    DeleteFileW(kDriverLibraryPath);
}

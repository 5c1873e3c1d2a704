// The browse command: the file-open dialog in the program's directory puts the chosen picture
// into the picture path field, unless it lies on the flash partition, which an update takes off
// line.
#include <memory>

#include "afxdlgs.h"
#include "shell/messages.h"
#include "shell/tindral_dlg.h"

namespace {

constexpr LPCWSTR kPictureFilter = u"image file|*.bmp;*.jpg;*.png;*.gif";
constexpr LPCWSTR kRefusedPrefix = u"\\FlashDisk";
constexpr std::size_t kRefusedPrefixLength = 10;

}  // namespace

void CTindralDlg::OnBrowse() {
    const auto dialog = std::make_unique<CFileDialog>(TRUE, nullptr, u"", OFN_HIDEREADONLY,
                                                      kPictureFilter, nullptr);
    dialog->m_ofn.lpstrInitialDir = m_strAppDirectory;
    if (dialog->DoModal() != IDOK) return;
    m_strPicturePath = dialog->GetPathName();
    if (wcsncmp(m_strPicturePath, kRefusedPrefix, kRefusedPrefixLength) == 0) {
        MessageBox(kOnFlashDiskText, kCaptionWarning, MB_ICONEXCLAMATION);
        m_editPicturePath.SetWindowText(u"");
    } else {
        m_editPicturePath.SetWindowText(m_strPicturePath);
    }
}

// The boot picture preview: a full-screen, topmost dialog (template 136) that shows a boot
// picture file or a ready file as the device will show it while it boots. The screen is composed
// once, when the dialog starts, in an off-screen bitmap: the picture at its placement, a white
// bar at the bottom left and the white text "System is loading......" right below the picture.
// Painting only copies that bitmap. To show the pixels, which a boot picture file stores top
// row first and unpadded, the dialog writes a display copy (the shown path plus ".tmp"), a
// standard bottom-up bit-field BMP that the shell's bitmap loader reads, and deletes it when
// the window is destroyed. The shown file itself is never changed.
#pragma once

#include "afxwin.h"
#include "res/resource.h"

class CPreview : public CDialog {
    DECLARE_DYNAMIC(CPreview)
  public:
    CPreview(CWnd* parent, CString picturePath);
    ~CPreview() override;

    enum { IDD = IDD_PREVIEW };

  protected:
    BOOL OnInitDialog() override;

    // Writes the display copy of `sourcePath` to `copyPath` and sets the placement rectangle;
    // FALSE when no usable display copy was made.
    BOOL MakeDisplayCopy(const CString& sourcePath, const CString& copyPath);
    void DrawPicture();
    void DrawBottomBar();
    void DrawLoadingText();

    afx_msg void OnPaint();
    afx_msg void OnDestroy();

    DECLARE_MESSAGE_MAP()

  private:
    CString m_strPicturePath;
    CDC m_dcMem;
    CBitmap m_bmpMem;
    RECT m_rectPicture;
};

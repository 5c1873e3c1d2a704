// Loading and drawing of a skin. A skin picture that cannot be loaded ends the program with
// exit code -1 after a message box, since the main window cannot be drawn without it.
#include "shell/skin_image.h"

#include <cstdlib>

#include "shell/messages.h"

CSkinImage::CSkinImage(CDC* target, LPCWSTR path) : m_pTarget(target) {
    m_dcSkin.CreateCompatibleDC(target);
    const HBITMAP skin = SHLoadDIBitmap(path);
    if (skin == nullptr) {
        AfxMessageBox(kPictureMissingText, MB_OK);
        std::exit(-1);
    }
    m_dcSkin.SelectObject(CBitmap::FromHandle(skin));
}

CSkinImage::~CSkinImage() {
    const HGDIOBJ skin = GetCurrentObject(m_dcSkin, OBJ_BITMAP);
    m_dcSkin.DeleteDC();
    DeleteObject(skin);
}

BOOL CSkinImage::DrawRegion(const RECT& region) {
    const int width = region.right - region.left;
    const int height = region.bottom - region.top;
    m_pTarget->StretchBlt(region.left, region.top, width, height, &m_dcSkin, region.left,
                          region.top, width, height, SRCCOPY);
    return TRUE;
}

// A skin: a full-screen BMP picture of the main window, loaded into a memory DC once and copied
// region by region into the target DC (the main dialog's off-screen DC).
#pragma once

#include "afxwin.h"

class CSkinImage {
  public:
    // Loads the BMP file at `path`. A file that cannot be loaded ends the process at once with
    // "picture not exist" and exit code -1.
    CSkinImage(CDC* target, LPCWSTR path);
    CSkinImage(const CSkinImage&) = delete;
    CSkinImage& operator=(const CSkinImage&) = delete;
    // Deletes the skin DC and the skin bitmap in it.
    virtual ~CSkinImage();

    // Copies `region` of the skin into the same place of the target; always TRUE.
    BOOL DrawRegion(const RECT& region);

  private:
    CDC m_dcSkin;
    CDC* m_pTarget;
};

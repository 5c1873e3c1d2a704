// What the framework's files share among themselves and do not publish.
#pragma once

#include "afxwin.h"

// Drops the temporary CDC that CWnd::GetDC made for `dc`, once the DC is given back.
void AfxReleaseTemporaryDC(HDC dc);
// Forgets the main window when it is the one going away.
void AfxForgetMainWindow(const CWnd* window);

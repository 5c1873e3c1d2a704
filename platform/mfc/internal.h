// What the framework's files share among themselves and do not publish.
#pragma once

#include "afxwin.h"

// Drops the temporary CDC that CWnd::GetDC made for `dc`, once the DC is given back.
void AfxReleaseTemporaryDC(HDC dc);
// Forgets the main window when it is the one going away.
void AfxForgetMainWindow(const CWnd* window);
// Reports a CException* that escaped the handler of `message` (ReportError with the
// exclamation icon) and deletes it; returns the message's result: -1 for WM_CREATE, so that
// the window is not created, 0 otherwise.
LRESULT AfxReportHandlerException(CException* error, UINT message);

// The application object: it runs the main dialog and ends the application when it closes.
#pragma once

#include "afxwin.h"

class CTindralApp : public CWinApp {
  public:
    // Built without a name: the application takes its executable's base name ("Tindral").
    CTindralApp() = default;

    // Runs the main dialog modally and returns FALSE, so the application ends with it.
    BOOL InitInstance() override;
};

extern CTindralApp theApp;

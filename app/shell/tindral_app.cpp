// The program's one application object: InitInstance runs the main dialog modally and returns
// FALSE, so the application ends when the dialog closes.
#include "shell/tindral_app.h"

#include "shell/tindral_dlg.h"

CTindralApp theApp;

BOOL CTindralApp::InitInstance() {
    // The program keeps no settings; the key only names where they would go.
    SetRegistryKey(u"Local AppWizard-Generated Applications");
    CTindralDlg dialog;
    m_pMainWnd = &dialog;
    dialog.DoModal();
    return FALSE;
}

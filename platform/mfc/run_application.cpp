// The program's start: the framework's counterpart of WinMain for the emulated device.
#include "internal.h"
#include "platform/application.h"

namespace platform {

int runApplication() {
    CWinApp* app = AfxGetApp();
    if (app == nullptr) {
        NKDbgPrintfW(u"runApplication: the program has no application object\r\n");
        return -1;
    }
    app->SetCurrentHandles();
    if (!app->InitInstance()) return app->ExitInstance();
    return app->Run();
}

}  // namespace platform

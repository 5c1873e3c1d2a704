// COM's initialisation count per thread and the class table of one entry: the imaging factory.
#include "imaging_factory.h"
#include "objbase.h"

extern "C" const IID IID_IUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

namespace {

// Counted per thread: a thread that has not called CoInitializeEx gets CO_E_NOTINITIALIZED below
// even while another thread is initialised.
thread_local int initialisations = 0;

}  // namespace

extern "C" HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit) {
    if (reserved != nullptr || coInit != COINIT_MULTITHREADED) return E_INVALIDARG;
    // S_FALSE is a success and still raises the count, so two calls need two CoUninitialize calls
    // before the thread stops being initialised.
    return initialisations++ == 0 ? S_OK : S_FALSE;
}

extern "C" void CoUninitialize() {
    if (initialisations > 0) --initialisations;
}

extern "C" HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid,
                                    LPVOID* object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (initialisations == 0) return CO_E_NOTINITIALIZED;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    // The context may carry other flags, as long as the in-process bit is among them.
    if (clsid != CLSID_ImagingFactory || (context & CLSCTX_INPROC_SERVER) == 0)
        return REGDB_E_CLASSNOTREG;
    return platform::imaging::createImagingFactory(iid, object);
}

// Dialog template 131: the update's progress dialog. A popup with a caption and no system menu,
// so it has no close box; not visible until its modal loop shows it.
#include "platform/resources.h"
#include "res/resource.h"
#include "windows.h"

namespace {

constexpr DWORD kProgressDialogStyle = WS_POPUP | WS_CAPTION | DS_SHELLFONT;
constexpr DWORD kProgressBarStyle = WS_CHILD | WS_VISIBLE | WS_BORDER;
constexpr DWORD kStatusTextStyle = WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT;
static_assert(kProgressDialogStyle == 0x80C00048u);
static_assert(kProgressBarStyle == 0x50800000u);
static_assert(kStatusTextStyle == 0x50020000u);

const DLGITEMTEMPLATE progressDialogItems[] = {
    {PROGRESS_CLASSW, nullptr, IDC_UPDATE_PROGRESS, 5, 22, 91, 14, kProgressBarStyle, 0},
    {u"STATIC", u"Verifying the picture file...", IDC_UPDATE_STATUS, 10, 7, 79, 10,
     kStatusTextStyle, 0},
};

const DLGTEMPLATE progressDialog = {
    kProgressDialogStyle, 0, 0, 0, 102, 46, u"Updating", 8, u"MS Shell Dlg", progressDialogItems, 2,
};

const platform::ResourceEntry progressDialogResource(platform::ResourceId::fromPointer(RT_DIALOG),
                                                     IDD_QUORVEL_PROCESS, &progressDialog,
                                                     sizeof progressDialog);

}  // namespace

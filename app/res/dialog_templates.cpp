// The program's dialog templates. The resource table has one language, so the templates'
// language (2052) is not recorded.
#include "platform/resources.h"
#include "res/resource.h"
#include "windows.h"

namespace {

// The main dialog: full screen once started, so its size here only sets the dialog units.
constexpr DWORD kMainDialogStyle = WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_MODALFRAME | DS_SETFONT;
constexpr DWORD kMainDialogExStyle = WS_EX_CAPTIONOKBTN | WS_EX_APPWINDOW;
constexpr DWORD kPicturePathStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
static_assert(kMainDialogStyle == 0x90C000C0u);
static_assert(kMainDialogExStyle == 0x80040000u);
static_assert(kPicturePathStyle == 0x50810080u);

const DLGITEMTEMPLATE mainDialogItems[] = {
    {u"EDIT", nullptr, IDC_PICTURE_PATH, 16, 84, 59, 13, kPicturePathStyle, 0},
};

const DLGTEMPLATE mainDialog = {
    kMainDialogStyle,        kMainDialogExStyle, 0, 0, 139, 134, u"WinCE Quorvel", 9,
    u"Microsoft Sans Serif", mainDialogItems,    1,
};

const platform::ResourceEntry mainDialogResource(platform::ResourceId::fromPointer(RT_DIALOG),
                                                 IDD_TINDRAL_DIALOG, &mainDialog,
                                                 sizeof mainDialog);

}  // namespace

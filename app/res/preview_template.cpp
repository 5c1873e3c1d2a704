// Dialog template 136: the boot picture preview. A popup without caption or controls; its size
// only sets the dialog units, since the window makes itself full screen.
#include "platform/resources.h"
#include "res/resource.h"
#include "windows.h"

namespace {

constexpr DWORD kPreviewDialogStyle = WS_POPUP | WS_SYSMENU | DS_SETFONT | DS_FIXEDSYS;
static_assert(kPreviewDialogStyle == 0x80080048u);

const DLGTEMPLATE previewDialog = {
    kPreviewDialogStyle, 0, 0, 0, 157, 166, nullptr, 8, u"MS Shell Dlg", nullptr, 0,
};

const platform::ResourceEntry previewDialogResource(platform::ResourceId::fromPointer(RT_DIALOG),
                                                    IDD_PREVIEW, &previewDialog,
                                                    sizeof previewDialog);

}  // namespace

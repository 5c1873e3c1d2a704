// Icons: LoadIconW hands out one stable handle per module and icon resource; icons are not
// drawn, so a handle only proves that the resource exists.
#include <map>
#include <mutex>
#include <string>

#include "platform/text.h"
#include "window_manager.h"

using namespace platform::gui;

extern "C" {

HICON LoadIconW(HINSTANCE instance, LPCWSTR name) {
    static std::mutex mutex;
    static std::map<std::pair<HINSTANCE, std::u16string>, HICON>* icons =
        new std::map<std::pair<HINSTANCE, std::u16string>, HICON>;
    if (!name) return nullptr;
    if (!FindResourceW(instance, name, RT_GROUP_ICON) && !FindResourceW(instance, name, RT_ICON))
        return nullptr;
    const std::u16string key =
        IS_INTRESOURCE(name)
            ? u"#" + platform::toUtf16(std::to_string(reinterpret_cast<ULONG_PTR>(name)))
            : lowerCase(name);
    std::lock_guard lock(mutex);
    HICON& icon = (*icons)[{instance, key}];
    if (!icon) icon = reinterpret_cast<HICON>(0x7000 + 4 * icons->size());
    return icon;
}

BOOL DestroyIcon(HICON icon) { return icon ? TRUE : FALSE; }

}  // extern "C"

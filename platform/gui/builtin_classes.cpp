// The classes every device has: dialogs ("#32770") and the common controls.
#include "controls.h"
#include "dialogs.h"

namespace platform::gui {

// Fills the class table of the given state with the built-in window classes, keyed by lower-cased
// name, each with its procedure and background.
void registerBuiltInClasses(State& s) {
    const struct {
        const char16_t* name;
        WNDPROC procedure;
        int background;
    } builtIn[] = {
        {u"#32770", dialogWindowProcedure, COLOR_BTNFACE},
        {u"EDIT", editProcedure, COLOR_WINDOW},
        {u"STATIC", staticProcedure, COLOR_BTNFACE},
        {u"BUTTON", buttonProcedure, COLOR_BTNFACE},
        {PROGRESS_CLASSW, progressProcedure, COLOR_BTNFACE},
    };
    // The background is stored as colour index + 1, the form that FillRect turns back into a
    // system colour.
    for (const auto& c : builtIn)
        s.classes[lowerCase(c.name)] = std::make_shared<WindowClass>(
            WindowClass{c.name, c.procedure, nullptr,
                        reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(c.background + 1))});
}

}  // namespace platform::gui

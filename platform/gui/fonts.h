// Fonts as the drawing code uses them: a LOGFONTW resolved through fontconfig to an installed
// face (DejaVu Sans when the named one is missing; the bold face from FW_SEMIBOLD up, emboldened
// when the family has none), sized in pixels and rendered with FreeType as anti-aliased
// coverage. Characters the face lacks come from another installed font that has them, at the
// same pixel size and weight, or show the face's missing-glyph box.
#pragma once

#include <map>
#include <memory>
#include <string_view>

#include "ce_gdi.h"
#include "surface.h"

namespace platform::gui {

struct FontMetrics {
    int ascent;
    int descent;
    int height;
    int averageWidth;
    int maxWidth;
};

class FontInstance {
  public:
    virtual ~FontInstance() = default;
    virtual const FontMetrics& metrics() const = 0;
    virtual int textWidth(std::u16string_view text) = 0;
    // Draws one line with its cell's top-left corner at x, top.
    virtual void draw(Surface& target, const Region& clip, int x, int top, std::u16string_view text,
                      Rgb color) = 0;
};

// Null when no font at all can be loaded (no fontconfig configuration).
std::shared_ptr<FontInstance> resolveFont(const LOGFONTW& font);

// The font of DCs and windows that were given none: DejaVu Sans, 12-pixel characters.
LOGFONTW systemLogFont();

// Starts FreeType and has fontconfig read its configuration and font cache; the window system
// calls it when it starts, so that no program's first text waits for it.
void loadFontLibrary();

}  // namespace platform::gui

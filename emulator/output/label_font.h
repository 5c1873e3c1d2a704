// A small proportional pixel font for the labels the emulator paints on the default button
// skins. It holds only the lower-case letters those labels use (a b d e i o p r s t u v w) and
// the space; glyphs are 9 rows high (2 ascender rows, 5 x-height rows, 2 descender rows) and
// 1 to 5 columns wide, with one blank column between letters. Each glyph pixel is drawn as a
// scale x scale square.
#pragma once

#include <string_view>

#include "output/rgb_image.h"

namespace emulator {

constexpr int kLabelGlyphRows = 9;

// True when every character of `text` has a glyph.
bool labelFontCovers(std::string_view text);
// Width and height in pixels of `text` drawn at `scale`; `text` must be covered.
int labelWidth(std::string_view text, int scale);
inline int labelHeight(int scale) { return kLabelGlyphRows * scale; }
// Draws `text` with its top left corner at (x, y); only the glyphs' set pixels are painted.
void drawLabel(RgbImage& image, int x, int y, std::string_view text, int scale, Rgb ink);

}  // namespace emulator

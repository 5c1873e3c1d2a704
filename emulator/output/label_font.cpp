// The label font's glyphs, written as rows of '#' and '.', and the measuring and drawing of a
// label with them.
#include "output/label_font.h"

#include <array>
#include <cassert>
#include <string_view>

namespace emulator {
namespace {

// All rows of a glyph have the same length, since the width is taken from the first row alone and
// drawLabel indexes every row up to it.
struct Glyph {
    char letter;
    std::array<std::string_view, kLabelGlyphRows> rows;  // '#' marks a set pixel
};

// clang-format off
constexpr std::array<Glyph, 14> kGlyphs{{
    {' ', {"..", "..", "..", "..", "..", "..", "..", "..", ".."}},
    {'a', {"....", "....", ".##.", "...#", ".###", "#..#", ".###", "....", "...."}},
    {'b', {"#...", "#...", "###.", "#..#", "#..#", "#..#", "###.", "....", "...."}},
    {'d', {"...#", "...#", ".###", "#..#", "#..#", "#..#", ".###", "....", "...."}},
    {'e', {"....", "....", ".##.", "#..#", "####", "#...", ".###", "....", "...."}},
    {'i', {".", "#", ".", "#", "#", "#", "#", ".", "."}},
    {'o', {"....", "....", ".##.", "#..#", "#..#", "#..#", ".##.", "....", "...."}},
    {'p', {"....", "....", "###.", "#..#", "#..#", "#..#", "###.", "#...", "#..."}},
    {'r', {"....", "....", "#.##", "##..", "#...", "#...", "#...", "....", "...."}},
    {'s', {"....", "....", ".###", "#...", ".##.", "...#", "###.", "....", "...."}},
    {'t', {".#.", ".#.", "###", ".#.", ".#.", ".#.", "..#", "...", "..."}},
    {'u', {"....", "....", "#..#", "#..#", "#..#", "#..#", ".###", "....", "...."}},
    {'v', {".....", ".....", "#...#", "#...#", ".#.#.", ".#.#.", "..#..", ".....", "....."}},
    {'w', {".....", ".....", "#...#", "#...#", "#.#.#", "#.#.#", ".#.#.", ".....", "....."}},
}};
// clang-format on

const Glyph* findGlyph(char letter) {
    for (const Glyph& glyph : kGlyphs)
        if (glyph.letter == letter) return &glyph;
    return nullptr;
}

int glyphColumns(const Glyph& glyph) { return static_cast<int>(glyph.rows[0].size()); }

}  // namespace

// An empty text is covered. The other label functions dereference findGlyph's result, so this must
// hold before they are called.
bool labelFontCovers(std::string_view text) {
    for (char letter : text)
        if (findGlyph(letter) == nullptr) return false;
    return true;
}

int labelWidth(std::string_view text, int scale) {
    assert(labelFontCovers(text));
    int columns = 0;
    // Each letter counts with the blank column after it; the last blank is taken off below. "to"
    // at scale 2: (3 + 1) + (4 + 1) = 9 columns, less 1 is 8, so 16 pixels.
    for (char letter : text) columns += glyphColumns(*findGlyph(letter)) + 1;
    // Without this case an empty text would come out as -1 column.
    return text.empty() ? 0 : (columns - 1) * scale;
}

void drawLabel(RgbImage& image, int x, int y, std::string_view text, int scale, Rgb ink) {
    assert(labelFontCovers(text) && scale > 0);
    for (char letter : text) {
        const Glyph& glyph = *findGlyph(letter);
        // Each set pixel becomes a rectangle without its right and bottom edges, so neighbours
        // meet without overlapping: with x 10 and scale 2, column 1 covers 12 and 13. Parts beyond
        // the picture are clipped by fill.
        for (int row = 0; row < kLabelGlyphRows; ++row)
            for (int column = 0; column < glyphColumns(glyph); ++column)
                if (glyph.rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] ==
                    '#')
                    image.fill({x + column * scale, y + row * scale, x + (column + 1) * scale,
                                y + (row + 1) * scale},
                               ink);
        // Moves on by the same glyph width plus one blank column that labelWidth counts, so the
        // two must change together.
        x += (glyphColumns(glyph) + 1) * scale;
    }
}

}  // namespace emulator

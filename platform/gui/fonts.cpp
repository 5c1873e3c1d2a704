// Font matching with fontconfig and glyph rendering with FreeType. Faces are opened once and
// shared, and so are family matches; every pixel size of a face has a FreeType size object of
// its own, so that the face's hinting set-up runs once per size rather than before every glyph.
// Rendered glyphs live in the shared glyph cache. fontconfig reads its configuration and font
// cache when the window system starts (loadFontLibrary), as the device loads its fonts at boot.
// Everything here runs under the window manager's lock, which also serialises FreeType.
#include "fonts.h"

#include "glyph_cache.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/font_cache.h"
#include "window_manager.h"
#include "platform/text.h"

namespace platform::gui {
namespace {

constexpr int kDefaultPixelHeight = 12;
// Also the second choice in each pattern basePattern builds. systemLogFont spells the name out
// again in UTF-16, so change both together.
constexpr const char* kDefaultFamily = "DejaVu Sans";
constexpr const char* kDialogFamily = "MS Shell Dlg";

// One font file can hold several faces, so the path alone does not identify a face; the index
// tells them apart.
struct FaceKey {
    std::string file;
    int index;
    bool operator<(const FaceKey& o) const {
        return std::tie(file, index) < std::tie(o.file, o.index);
    }
};

// The caches behind all fonts. Faces and sizes are not closed once opened, which lets the other
// maps, the glyph keys and the font objects use a bare FT_Face as a lasting identity.
struct Library {
    FT_Library freetype = nullptr;
    bool fontconfigReady = false;
    // A null face records a file that would not open, so it is not tried again.
    std::map<FaceKey, FT_Face> faces;
    std::map<std::pair<FT_Face, int>, FT_Size> sizes;
    // An empty value records a search that found nothing, here and in `fallbacks`.
    std::map<std::pair<std::string, bool>, std::optional<FaceKey>> families;
    std::map<std::pair<char32_t, bool>, std::optional<FaceKey>> fallbacks;
    std::map<std::tuple<std::string, int, bool>, std::shared_ptr<FontInstance>> instances;
    GlyphCache glyphs{FontCache::kDefaultGlyphCapacity};
};

// Built on the first call and never deleted, so its handles stay valid for fonts still in use
// while the program exits. A FreeType that fails to start leaves a null handle, which resolveFont
// checks before anything opens a face.
Library& library() {
    static Library* instance = [] {
        auto* l = new Library;
        if (FT_Init_FreeType(&l->freetype) != 0) l->freetype = nullptr;
        l->fontconfigReady = FcInit() == FcTrue;
        return l;
    }();
    return *instance;
}

// Makes `face` render at `pixelSize` through that size's own FreeType size object.
bool activateSize(FT_Face face, int pixelSize) {
    // The reference points into the map: a size not seen before is inserted as null, and
    // FT_New_Size fills the entry in place.
    FT_Size& size = library().sizes[{face, pixelSize}];
    if (size == nullptr) {
        if (FT_New_Size(face, &size) != 0) {
            // Back to null, so the next call tries again instead of activating a size that was not
            // made.
            size = nullptr;
            return false;
        }
        // FT_Set_Pixel_Sizes changes the face's active size, so the new object has to be active
        // first; otherwise another font's size would be altered.
        FT_Activate_Size(size);
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize));
        return true;
    }
    return FT_Activate_Size(size) == 0;
}

FT_Face openFace(const FaceKey& key) {
    Library& l = library();
    auto found = l.faces.find(key);
    if (found != l.faces.end()) return found->second;
    FT_Face face = nullptr;
    if (FT_New_Face(l.freetype, key.file.c_str(), key.index, &face) != 0) face = nullptr;
    // Stored on failure too, as null.
    l.faces[key] = face;
    return face;
}

// Finds the best face for the pattern, and with `needed` accepts it only if it has that character.
// The substitutions alter the pattern, which remains the caller's to destroy.
std::optional<FaceKey> matchPattern(FcPattern* pattern, std::optional<char32_t> needed) {
    // FcFontMatch expects both substitutions to have been done: the configuration's rules first,
    // then defaults for whatever is still unset.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    std::optional<FaceKey> key;
    if (match) {
        FcChar8* file = nullptr;
        int index = 0;
        FcCharSet* charset = nullptr;
        // fontconfig answers with the nearest font even when that font lacks the character, so the
        // match's own character set has to be checked.
        const bool hasChar =
            !needed || (FcPatternGetCharSet(match, FC_CHARSET, 0, &charset) == FcResultMatch &&
                        FcCharSetHasChar(charset, *needed));
        if (hasChar && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
            FcPatternGetInteger(match, FC_INDEX, 0, &index);
            // The file name belongs to the match, so it is copied into the key before the match is
            // destroyed.
            key = FaceKey{reinterpret_cast<const char*>(file), index};
        }
        FcPatternDestroy(match);
    }
    return key;
}

// Families are tried in the order added: the one asked for, then the default. An empty family
// leaves the default alone. The caller destroys the pattern.
FcPattern* basePattern(const std::string& family, bool bold) {
    FcPattern* pattern = FcPatternCreate();
    if (!family.empty())
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(kDefaultFamily));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    // Asks for scalable fonts because activateSize may be given any pixel size.
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    return pattern;
}

std::optional<FaceKey> matchFamily(const std::string& family, bool bold) {
    Library& l = library();
    // Returns without storing anything, so `families` holds only the results of real searches.
    if (!l.fontconfigReady) return std::nullopt;
    auto found = l.families.find({family, bold});
    if (found != l.families.end()) return found->second;
    FcPattern* pattern = basePattern(family, bold);
    auto key = matchPattern(pattern, std::nullopt);
    FcPatternDestroy(pattern);
    l.families[{family, bold}] = key;
    return key;
}

// Finds a face for a character the font's own face lacks. The result is kept per character and
// weight, so a character no font has costs one search.
std::optional<FaceKey> faceWithChar(char32_t c, bool bold) {
    Library& l = library();
    auto found = l.fallbacks.find({c, bold});
    if (found != l.fallbacks.end()) return found->second;
    std::optional<FaceKey> key;
    if (l.fontconfigReady) {
        FcPattern* pattern = basePattern("", bold);
        FcCharSet* charset = FcCharSetCreate();
        FcCharSetAddChar(charset, c);
        // The character set steers the search towards fonts with `c`; passing `c` to matchPattern
        // then makes sure of it.
        FcPatternAddCharSet(pattern, FC_CHARSET, charset);
        key = matchPattern(pattern, c);
        FcCharSetDestroy(charset);
        FcPatternDestroy(pattern);
    }
    l.fallbacks[{c, bold}] = key;
    return key;
}

// Joins surrogate pairs into one code point: D83D DE00 becomes 0x10000 + (0x3D << 10) + 0x200 =
// 0x1F600. A surrogate without its partner is passed on as it is.
std::vector<char32_t> codePoints(std::u16string_view text) {
    std::vector<char32_t> out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            out.push_back(0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) +
                          (text[i + 1] - 0xDC00));
            ++i;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// One face at one pixel size and weight. The face is shared with fonts of other sizes, so its
// active size can change between calls and has to be set again before each use.
class FreeTypeFont : public FontInstance {
  public:
    FreeTypeFont(FT_Face face, int pixelSize, bool bold)
        : face_(face), pixelSize_(pixelSize), bold_(bold) {
        // face_->size points to the active size, so this must come before the metrics are read.
        activateSize(face_, pixelSize_);
        const FT_Size_Metrics& m = face_->size->metrics;
        // FreeType gives these in 64ths of a pixel. Adding 63 rounds up, so no part of a glyph is
        // cut off: 717 (11.2 pixels) becomes 12. The descender is negative below the baseline,
        // hence the sign change.
        metrics_.ascent = static_cast<int>((m.ascender + 63) >> 6);
        metrics_.descent = static_cast<int>((-m.descender + 63) >> 6);
        metrics_.height = metrics_.ascent + metrics_.descent;
        metrics_.maxWidth = static_cast<int>((m.max_advance + 63) >> 6);
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2));
        // The OS/2 table gives the average in font units, scaled here to the nearest pixel: 1200
        // of 2048 units at 12 pixels is (14400 + 1024) / 2048 = 7. A face without the table uses
        // the width of "x".
        metrics_.averageWidth =
            os2 && face_->units_per_EM
                ? (os2->xAvgCharWidth * pixelSize_ + face_->units_per_EM / 2) / face_->units_per_EM
                : glyph(U'x')->advance;
    }

    const FontMetrics& metrics() const override { return metrics_; }

    // Adds up the same whole-pixel advances that draw moves its pen by, so measured and drawn text
    // agree.
    int textWidth(std::u16string_view text) override {
        int width = 0;
        for (char32_t c : codePoints(text)) width += glyph(c)->advance;
        return width;
    }

    void draw(Surface& target, const Region& clip, int x, int top, std::u16string_view text,
              Rgb color) override {
        const int baseline = top + metrics_.ascent;
        int pen = x;
        for (char32_t c : codePoints(text)) {
            // Holding a share keeps the coverage alive while it is drawn, whatever the cache does
            // with its own entry.
            const std::shared_ptr<const Glyph> shared = glyph(c);
            const Glyph& g = *shared;
            // The glyph's box in target coordinates. g.top counts upwards from the baseline, so it
            // is subtracted: baseline 20 and top 9 start the box at y = 11.
            const RECT box{pen + g.left, baseline - g.top, pen + g.left + g.width,
                           baseline - g.top + g.rows};
            // Cut to the surface and to the clip before any pixel is touched, so the loops need no
            // checks of their own. Coverage is still indexed from the uncut box.
            Region area(intersection(box, target.bounds()));
            area.intersect(clip);
            for (const RECT& part : area.rects())
                for (int py = part.top; py < part.bottom; ++py)
                    for (int px = part.left; px < part.right; ++px)
                        target.blend(px, py, color,
                                     g.coverage[static_cast<std::size_t>(py - box.top) * g.width +
                                                (px - box.left)]);
            pen += g.advance;
        }
    }

  private:
    std::shared_ptr<const Glyph> glyph(char32_t c) {
        // Keyed by the font's own face even when a fallback face supplies the glyph, so later uses
        // find it without a new fallback search.
        const GlyphKey key{face_, pixelSize_, bold_, c};
        GlyphCache& cache = library().glyphs;
        if (auto cached = cache.find(key)) return cached;
        return cache.insert(key, render(c));
    }

    Glyph render(char32_t c) const {
        Glyph g;
        if (c < 0x20) return g;  // control characters take no room
        FT_Face face = face_;
        FT_UInt index = FT_Get_Char_Index(face_, c);
        // Index 0 means the face lacks the character. If no fallback turns up either, it stays 0
        // and the font's own missing-glyph sign is drawn.
        if (index == 0) {
            if (auto key = faceWithChar(c, bold_))
                if (FT_Face other = openFace(*key)) {
                    face = other;
                    index = FT_Get_Char_Index(other, c);
                }
        }
        // Needed before each load: the face may last have been used at another size, or may be a
        // fallback not yet set up for this one.
        if (!activateSize(face, pixelSize_)) return g;
        if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_NORMAL) != 0) return g;
        const FT_GlyphSlot slot = face->glyph;
        // A bold font whose face (often the fallback's) has no bold style is emboldened.
        if (bold_ && !(face->style_flags & FT_STYLE_FLAG_BOLD)) FT_GlyphSlot_Embolden(slot);
        // Comes after the emboldening, which works on the outline and would be too late for the
        // finished bitmap.
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return g;
        // Rounded to the nearest pixel, unlike the font's metrics: 474 64ths (7.4) give 7, 480
        // (7.5) give 8.
        g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        g.width = static_cast<int>(slot->bitmap.width);
        g.rows = static_cast<int>(slot->bitmap.rows);
        g.coverage.resize(static_cast<std::size_t>(g.width) * g.rows);
        // The slot is reused by the face's next load, so the bitmap is copied out. Going row by
        // row drops any padding, as pitch can be larger than width.
        for (int row = 0; row < g.rows; ++row)
            std::copy_n(slot->bitmap.buffer + static_cast<std::ptrdiff_t>(row) * slot->bitmap.pitch,
                        g.width, g.coverage.begin() + static_cast<std::ptrdiff_t>(row) * g.width);
        return g;
    }

    // Borrowed from Library::faces; the font does not close it.
    FT_Face face_;
    int pixelSize_;
    bool bold_;
    FontMetrics metrics_{};
};

// The em size in pixels that gives `font` its requested height.
int pixelSizeFor(FT_Face face, LONG height) {
    // As usual for LOGFONT, a negative height is the em size itself, while a positive one is the
    // whole cell from ascender to descender.
    if (height < 0) return static_cast<int>(-height);
    if (height == 0) return kDefaultPixelHeight;
    const int cell = face->ascender - face->descender;
    if (cell <= 0) return static_cast<int>(height);
    // Scales the cell height down to the em, rounded: with 2048 units per em and a cell of 2384, a
    // height of 16 gives (32768 + 1192) / 2384 = 14. At least 1, as a very small height could
    // round to 0.
    return std::max(
        1,
        static_cast<int>((static_cast<long long>(height) * face->units_per_EM + cell / 2) / cell));
}

}  // namespace

// Returns null when FreeType did not start, no face matches or the face's file cannot be opened.
std::shared_ptr<FontInstance> resolveFont(const LOGFONTW& font) {
    Library& l = library();
    if (!l.freetype) return nullptr;
    // The name may fill the whole array without a terminating zero, so the search for its end
    // stops at LF_FACESIZE.
    std::u16string_view faceName(
        font.lfFaceName,
        std::find(font.lfFaceName, font.lfFaceName + LF_FACESIZE, u'\0') - font.lfFaceName);
    const bool bold = font.lfWeight >= FW_SEMIBOLD;
    auto key = matchFamily(toUtf8(faceName), bold);
    if (!key) return nullptr;
    FT_Face face = openFace(*key);
    if (!face) return nullptr;
    const int size = pixelSizeFor(face, font.lfHeight);
    // Built from the face and size found, not from those asked for, so different names or heights
    // that lead to the same result share one instance.
    auto cacheKey = std::make_tuple(key->file + "#" + std::to_string(key->index), size, bold);
    auto found = l.instances.find(cacheKey);
    if (found != l.instances.end()) return found->second;
    auto instance = std::make_shared<FreeTypeFont>(face, size, bold);
    l.instances[cacheKey] = instance;
    return instance;
}

// Called for what it leaves in `families`: the results are dropped, and no face is opened yet.
void loadFontLibrary() {
    // The fonts the window system itself draws with: the system font, bold in captions, and
    // the dialogs' "MS Shell Dlg".
    matchFamily(kDefaultFamily, false);
    matchFamily(kDefaultFamily, true);
    matchFamily(kDialogFamily, false);
}

LOGFONTW systemLogFont() {
    LOGFONTW font{};
    // Negative, so pixelSizeFor takes it as the em size without scaling.
    font.lfHeight = -kDefaultPixelHeight;
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    const std::u16string face = u"DejaVu Sans";
    // The structure starts zeroed, so the copied name is followed by its terminating zero.
    std::copy(face.begin(), face.end(), font.lfFaceName);
    return font;
}

}  // namespace platform::gui

// Takes the lock itself, so the figures all belong to the same moment.
platform::GlyphCacheState platform::FontCache::glyphs() {
    auto lock = gui::lockState();
    const gui::GlyphCache& cache = gui::library().glyphs;
    return GlyphCacheState{cache.size(), cache.bytes(), cache.capacity(), cache.hits(),
                           cache.insertions()};
}

void platform::FontCache::setGlyphCapacity(std::size_t bytes) {
    auto lock = gui::lockState();
    gui::library().glyphs.setCapacity(bytes);
}

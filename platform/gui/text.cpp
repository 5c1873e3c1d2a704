// Text output: fonts from LOGFONTW, measuring, DrawTextW's line layout and ExtTextOutW.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ce_wide.h"
#include "gdi_objects.h"

using namespace platform::gui;

namespace {

// Turns text into lines and draws them with the font selected in a DC. DrawTextW has layoutLines()
// split the text, which hands each paragraph to wrapParagraph() when words may wrap, and then
// places the lines in the rectangle; ExtTextOutW draws a single run at a point. Callers'
// coordinates are relative to the DC, so the target's origin is added before anything reaches the
// surface or is compared with its clip. The exported functions hold the state lock from looking up
// the DC to the last pixel.
std::u16string_view textOf(LPCWSTR text, int length) {
    if (!text) return {};
    // A negative length means that the text runs up to its terminating zero.
    if (length < 0) return std::u16string_view(text, wcslen(text));
    return std::u16string_view(text, static_cast<std::size_t>(length));
}

// Splits a paragraph into lines no wider than `width`, breaking at spaces and, for a word
// wider than the whole line, inside the word.
void wrapParagraph(FontInstance& font, std::u16string_view paragraph, int width,
                   std::vector<std::u16string>& lines) {
    std::u16string line;
    std::size_t at = 0;
    // `at` marks the start of the first word not yet placed. With room for five equally wide
    // characters, "ab cd efg" grows to "ab cd", finds that "efg" no longer fits, and stores "ab
    // cd" without the space at the break.
    while (at < paragraph.size()) {
        std::size_t end = paragraph.find(u' ', at);
        if (end == std::u16string_view::npos) end = paragraph.size();
        std::u16string_view word = paragraph.substr(at, end - at);
        std::u16string candidate =
            line.empty() ? std::u16string(word) : line + u" " + std::u16string(word);
        // A space at the start of a line yields an empty word. It is accepted whatever the width,
        // so it does not reach the splitting branch and add a blank line; leading spaces therefore
        // disappear.
        if (font.textWidth(candidate) <= width || (line.empty() && word.empty())) {
            line = std::move(candidate);
        } else if (!line.empty()) {
            // `at` stays on the same word. As the line is now empty, the next pass either places
            // that word or splits it, so the loop cannot stall here.
            lines.push_back(line);
            line.clear();
            continue;  // the word starts the next line
        } else {
            // A word wider than the line: as many characters as fit, at least one.
            std::size_t fit = 1;
            while (fit < word.size() && font.textWidth(word.substr(0, fit + 1)) <= width) ++fit;
            // Taking at least one character moves the loop on even when the width is zero or
            // negative. The rest of the word is treated as a new word.
            lines.emplace_back(word.substr(0, fit));
            at += fit;
            continue;
        }
        // After the last word this lies one past the end, which also ends the loop.
        at = end + 1;
    }
    // An empty paragraph still gives one empty line, which keeps blank lines in the text. When the
    // last word was split with nothing left over, no extra line is added.
    if (!line.empty() || lines.empty() || paragraph.empty()) lines.push_back(line);
}

std::vector<std::u16string> layoutLines(FontInstance& font, std::u16string_view text, UINT format,
                                        int width) {
    std::vector<std::u16string> lines;
    // Line breaks are dropped, not replaced by spaces: "a", CR, LF, "b" becomes "ab".
    if (format & DT_SINGLELINE) {
        std::u16string line;
        for (char16_t c : text)
            if (c != u'\r' && c != u'\n') line += c;
        lines.push_back(line);
        return lines;
    }
    std::size_t at = 0;
    while (true) {
        // `at` may equal the text's length after a final break. The search then finds nothing and
        // an empty last line is added, so the result holds at least one line for any text.
        std::size_t end = text.find_first_of(u"\r\n", at);
        std::u16string_view paragraph = text.substr(
            at, end == std::u16string_view::npos ? std::u16string_view::npos : end - at);
        if (format & DT_WORDBREAK)
            wrapParagraph(font, paragraph, width, lines);
        else
            lines.emplace_back(paragraph);
        if (end == std::u16string_view::npos) break;
        // CR followed by LF counts as one break, while either one alone counts as a break too.
        at =
            end + ((text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n') ? 2 : 1);
    }
    return lines;
}

BOOL fail() {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

}  // namespace

extern "C" {

HFONT CreateFontIndirectW(const LOGFONTW* font) {
    if (!font) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto lock = lockState();
    auto object = std::make_shared<FontObject>();
    object->logFont = *font;
    // The caller may have filled the whole array, so the name is cut to make sure that it ends.
    object->logFont.lfFaceName[LF_FACESIZE - 1] = u'\0';
    return reinterpret_cast<HFONT>(addObject(object));
}

BOOL GetTextMetricsW(HDC dc, LPTEXTMETRICW metrics) {
    auto lock = lockState();
    DcObject* d = dcOf(dc);
    FontInstance* font = d ? fontOf(*d) : nullptr;
    if (!font || !metrics) return fail();
    const FontMetrics& m = font->metrics();
    *metrics = TEXTMETRICW{};
    metrics->tmHeight = m.height;
    metrics->tmAscent = m.ascent;
    metrics->tmDescent = m.descent;
    metrics->tmAveCharWidth = m.averageWidth;
    metrics->tmMaxCharWidth = m.maxWidth;
    // The weight is the one asked for in the LOGFONTW, while the measures above come from the font
    // instance.
    metrics->tmWeight = gdiObjectAs<FontObject>(d->font)->logFont.lfWeight;
    metrics->tmFirstChar = u' ';
    metrics->tmLastChar = 0xFFFF;
    metrics->tmDefaultChar = u'?';
    metrics->tmBreakChar = u' ';
    // Matches the 96 dots an inch that GetDeviceCaps reports.
    metrics->tmDigitizedAspectX = 96;
    metrics->tmDigitizedAspectY = 96;
    return TRUE;
}

BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int length, LPSIZE size) {
    auto lock = lockState();
    DcObject* d = dcOf(dc);
    FontInstance* font = d ? fontOf(*d) : nullptr;
    // A negative length is refused here, unlike in DrawTextW, so textOf() does not go looking for
    // a terminator. Null text with length 0 passes and is measured as empty.
    if (!font || !size || (!text && length > 0) || length < 0) return fail();
    size->cx = font->textWidth(textOf(text, length));
    size->cy = font->metrics().height;
    return TRUE;
}

int DrawTextW(HDC dc, LPCWSTR text, int length, LPRECT rect, UINT format) {
    auto lock = lockState();
    DcObject* d = dcOf(dc);
    FontInstance* font = d ? fontOf(*d) : nullptr;
    if (!font || !rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::u16string_view content = textOf(text, length);
    const int lineHeight = font->metrics().height;
    const auto lines = layoutLines(*font, content, format, rect->right - rect->left);
    const int height = lineHeight * static_cast<int>(lines.size());
    if (format & DT_CALCRECT) {
        int widest = 0;
        for (const auto& line : lines) widest = std::max(widest, font->textWidth(line));
        rect->right = rect->left + widest;
        rect->bottom = rect->top + height;
        return height;
    }
    auto target = targetOf(*d);
    if (!target) return 0;
    // The clip is in surface coordinates, so the rectangle is moved by the origin before the two
    // are intersected.
    Region clip = target->clip;
    if (!(format & DT_NOCLIP))
        clip.intersect(offsetRect(*rect, target->origin.x, target->origin.y));
    int top = rect->top;
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER) top = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
        if (format & DT_BOTTOM) top = rect->bottom - lineHeight;
    }
    for (const auto& line : lines) {
        const int width = font->textWidth(line);
        int left = rect->left;
        if (format & DT_CENTER) left = rect->left + (rect->right - rect->left - width) / 2;
        if (format & DT_RIGHT) left = rect->right - width;
        const int x = left + target->origin.x, y = top + target->origin.y;
        // The background box is as wide as this line, not as the rectangle, and must be filled
        // before the glyphs are drawn.
        if (d->backMode == OPAQUE)
            target->surface->fill(RECT{x, y, x + width, y + lineHeight}, clip, rgbOf(d->backColor));
        font->draw(*target->surface, clip, x, y, line, rgbOf(d->textColor));
        top += lineHeight;
    }
    return height;
}

BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT length,
                 const int* spacing) {
    auto lock = lockState();
    DcObject* d = dcOf(dc);
    auto target = d ? targetOf(*d) : std::nullopt;
    // Any spacing array is refused, and so is a missing rectangle when an option needs one. Both
    // are checked before the first pixel changes.
    if (!target || spacing || (!text && length > 0) ||
        ((options & (ETO_OPAQUE | ETO_CLIPPED)) && !rect))
        return fail();
    const POINT o = target->origin;
    // This comes before the test for empty text, so a call without text can be used to fill a
    // rectangle.
    if (options & ETO_OPAQUE)
        target->surface->fill(offsetRect(*rect, o.x, o.y), target->clip, rgbOf(d->backColor));
    if (length == 0) return TRUE;
    FontInstance* font = fontOf(*d);
    if (!font) return fail();
    Region clip = target->clip;
    if (options & ETO_CLIPPED) clip.intersect(offsetRect(*rect, o.x, o.y));
    const std::u16string_view content(text, length);
    // With ETO_OPAQUE the rectangle is already painted, so the text gets no background box of its
    // own.
    if (d->backMode == OPAQUE && !(options & ETO_OPAQUE))
        target->surface->fill(RECT{x + o.x, y + o.y, x + o.x + font->textWidth(content),
                                   y + o.y + font->metrics().height},
                              clip, rgbOf(d->backColor));
    font->draw(*target->surface, clip, x + o.x, y + o.y, content, rgbOf(d->textColor));
    return TRUE;
}

}  // extern "C"

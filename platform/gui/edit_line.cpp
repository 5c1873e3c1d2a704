/*
 * Edits a line's text in place and keeps the caret and anchor in step with it. The erasing
 * functions first try removeSelection, whose result tells them whether the key is already used up;
 * only without a selection do they turn to the neighbouring character, found by before or after.
 * Every edit ends with caret and anchor equal. Both must lie within the text on entry, since they
 * serve directly as string indexes.
 */
#include "edit_line.h"

namespace platform::gui {
namespace {

bool isHigh(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLow(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

std::size_t before(const std::u16string& text, std::size_t at) {
    if (at == 0) return 0;
    // An unpaired surrogate counts as one step. With "a" and an emoji (three units), before(3)
    // gives 1, while before(1) gives 0.
    if (at >= 2 && isLow(text[at - 1]) && isHigh(text[at - 2])) return at - 2;
    return at - 1;
}

std::size_t after(const std::u16string& text, std::size_t at) {
    if (at >= text.size()) return text.size();
    if (at + 1 < text.size() && isHigh(text[at]) && isLow(text[at + 1])) return at + 2;
    return at + 1;
}

bool removeSelection(EditLine& line) {
    if (line.caret == line.anchor) return false;
    const std::size_t start = line.selectionStart();
    line.text.erase(start, line.selectionEnd() - start);
    line.caret = line.anchor = start;
    return true;
}

}  // namespace

void moveCaret(EditLine& line, CaretMove move, bool extend) {
    const bool selected = line.caret != line.anchor;
    std::size_t to = line.caret;
    switch (move) {
        case CaretMove::left:
            to = selected && !extend ? line.selectionStart() : before(line.text, line.caret);
            break;
        case CaretMove::right:
            to = selected && !extend ? line.selectionEnd() : after(line.text, line.caret);
            break;
        case CaretMove::home:
            to = 0;
            break;
        case CaretMove::end:
            to = line.text.size();
            break;
    }
    line.caret = to;
    if (!extend) line.anchor = to;
}

void typeUnit(EditLine& line, char16_t unit) {
    removeSelection(line);
    line.text.insert(line.caret, 1, unit);
    line.anchor = ++line.caret;
}

void eraseBack(EditLine& line) {
    if (removeSelection(line)) return;
    // At the start of the text this equals the caret, so the erase takes zero units.
    const std::size_t start = before(line.text, line.caret);
    line.text.erase(start, line.caret - start);
    line.caret = line.anchor = start;
}

void eraseForward(EditLine& line) {
    if (removeSelection(line)) return;
    // The anchor equals the caret here, and neither moves because only text behind them goes.
    line.text.erase(line.caret, after(line.text, line.caret) - line.caret);
}

void replaceText(EditLine& line, std::u16string text) {
    line.text = std::move(text);
    line.caret = line.anchor = line.text.size();
}

}  // namespace platform::gui

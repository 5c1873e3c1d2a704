// The text of a one-line edit field with its caret and selection, and what the keys do to it.
// Positions count UTF-16 units and never fall inside a surrogate pair, so that the caret
// steps, Backspace and Delete take whole characters (an emoji is one step, not two halves).
// The selection runs between the anchor and the caret; typing, Backspace and Delete replace or
// remove it.
#pragma once

#include <cstddef>
#include <string>

namespace platform::gui {

struct EditLine {
    std::u16string text;
    std::size_t caret = 0;
    std::size_t anchor = 0;  // == caret: nothing selected

    std::size_t selectionStart() const { return caret < anchor ? caret : anchor; }
    std::size_t selectionEnd() const { return caret < anchor ? anchor : caret; }
};

enum class CaretMove { left, right, home, end };

// Moves the caret; `extend` (Shift held) keeps the anchor, so that the selection grows or
// shrinks. Without it a selection collapses: Left and Right to its start and end.
void moveCaret(EditLine& line, CaretMove move, bool extend);
// A typed UTF-16 unit (a surrogate pair arrives as two) in place of the selection.
void typeUnit(EditLine& line, char16_t unit);
// Backspace: the selection, or the character before the caret.
void eraseBack(EditLine& line);
// Delete: the selection, or the character after the caret.
void eraseForward(EditLine& line);
// New text from outside (WM_SETTEXT): the caret at its end, nothing selected.
void replaceText(EditLine& line, std::u16string text);

}  // namespace platform::gui

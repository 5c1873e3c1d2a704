/*
 * Drops code units below 0x20 and 0x7F, and keeps all others in order.
 */
#include "window/clipboard_text.h"

namespace emulator {

std::u16string pastableText(std::u16string_view clipboard) {
    std::u16string text;
    for (const char16_t c : clipboard)
        if (c >= 0x20 && c != 0x7F) text += c;
    return text;
}

}  // namespace emulator

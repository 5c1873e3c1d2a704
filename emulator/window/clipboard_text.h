// What Ctrl+V types from the host clipboard into a field of one line: its text without the
// control characters (line breaks, tabs, and the like), which the field would otherwise take
// as keys (a backspace among them would erase).
#pragma once

#include <string>
#include <string_view>

namespace emulator {

std::u16string pastableText(std::u16string_view clipboard);

}  // namespace emulator

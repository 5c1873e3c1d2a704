// The one escaping rule of tindral's texts: a text inside a JSON string, as the --json reports
// write it and as a sweep's runs report to the sweep, one field a line. The escaped text has no
// line break and no other control character, so it fits on one line of anything.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace emulator {

// The quote and the backslash as \" and \\, a line feed, carriage return and tab as \n, \r and
// \t, the other bytes below 0x20 as \u00XX; every other byte as it is.
std::string jsonEscaped(std::string_view text);

// The inverse: the text whose jsonEscaped is `escaped`; nothing when `escaped` is no such text
// (an escape jsonEscaped does not write, a lone backslash, a bare control character or quote).
std::optional<std::string> jsonUnescaped(std::string_view escaped);

}  // namespace emulator

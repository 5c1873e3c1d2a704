/*
 * Turns a text into the inside of a JSON string and back, byte by byte. The way back is strict: it
 * accepts only the exact spelling the way out produces, so each text has one escaped form.
 */
#include "output/json_escape.h"

#include <cstdio>

namespace emulator {
namespace {

constexpr std::string_view kHexDigits = "0123456789abcdef";

bool mustBeEscaped(char c) { return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20; }

// \u00XX for XX below 0x20, in the lower-case digits jsonEscaped writes.
std::optional<char> controlCharacter(std::string_view digits) {
    // An escape cut off by the end of the text arrives here with fewer than four digits and is
    // refused.
    if (digits.size() != 4 || digits.substr(0, 2) != "00") return std::nullopt;
    const std::size_t high = kHexDigits.find(digits[2]);
    const std::size_t low = kHexDigits.find(digits[3]);
    // `high > 1` also catches a digit not found, as npos is the largest value. "001f" gives high 1
    // and low 15, so 1 * 16 + 15 = 31.
    if (high > 1 || low == std::string_view::npos) return std::nullopt;
    const char c = static_cast<char>(high * 16 + low);
    if (c == '\n' || c == '\r' || c == '\t') return std::nullopt;
    return c;
}

}  // namespace

std::string jsonEscaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    return out;
}

std::optional<std::string> jsonUnescaped(std::string_view escaped) {
    std::string out;
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        const char c = escaped[i];
        if (c != '\\') {
            if (mustBeEscaped(c)) return std::nullopt;
            out += c;
            continue;
        }
        // Steps onto the character after the backslash; a backslash at the very end has none.
        if (++i == escaped.size()) return std::nullopt;
        switch (escaped[i]) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                const std::optional<char> control = controlCharacter(escaped.substr(i + 1, 4));
                if (!control) return std::nullopt;
                out += *control;
                // Leaves i on the last digit; the loop's own step moves past it.
                i += 4;
                break;
            }
            default:
                return std::nullopt;
        }
    }
    return out;
}

}  // namespace emulator

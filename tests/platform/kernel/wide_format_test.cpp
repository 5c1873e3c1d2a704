// wsprintfW's flags, widths and length modifiers, as the device reads them: long is 32 bits, so
// %ld takes a LONG; 'h' makes a number 16 bits and a character or string narrow; 'll' is 64
// bits.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>

namespace {

// Formats into a fixed buffer and returns the text up to its terminator. wsprintfW is told no
// buffer size, so a row's output must stay within 127 characters plus the terminator.
template <typename... Args>
std::u16string print(const char16_t* format, Args... args) {
    char16_t buffer[128] = {};
    const int written = wsprintfW(buffer, format, args...);
    // The return value must count the characters written without the terminator; this is checked
    // for every row that prints.
    EXPECT_EQ(static_cast<std::size_t>(written), std::u16string(buffer).size());
    return buffer;
}

// One case of the table. The call is wrapped in a function because the rows pass different numbers
// and types of arguments, which a plain field could not hold.
struct FormatRow {
    const char* name;
    std::function<std::u16string()> print;
    std::u16string expected;
};

// GoogleTest finds this by overload and shows the row's name in its messages instead of the raw
// bytes of the object.
void PrintTo(const FormatRow& row, std::ostream* out) { *out << row.name; }

class WsprintfTest : public testing::TestWithParam<FormatRow> {};

TEST_P(WsprintfTest, PrintsWhatTheDeviceWould) {
    EXPECT_EQ(GetParam().print(), GetParam().expected);
}

// Typed as LONG and DWORD so that the 'l' rows pass exactly the types the modifier is meant for.
const LONG kMinusFive = -5;
// Tells signed from unsigned reading: %lu must give 4294967295, where a signed reading would give
// -1.
const DWORD kAllOnes = 0xFFFFFFFFu;

// With 'h' only the low 16 bits count: 0x1FFFF becomes 0xFFFF, which is -1 as signed, and 0x12345
// becomes 0x2345, which is 9029. Zero padding goes between sign and digits, so -42 in width 5 is
// -0042, and strings are padded with spaces regardless. %S alone takes a narrow string, but 'l'
// makes it wide. An unknown conversion is copied as it stands, while a lone % at the end is
// dropped. Row names become test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Rows, WsprintfTest,
    testing::Values(
        // Flags and widths.
        FormatRow{"width_pads_left", [] { return print(u"[%5d]", 42); }, u"[   42]"},
        FormatRow{"minus_pads_right", [] { return print(u"[%-5d]", 42); }, u"[42   ]"},
        FormatRow{"zero_pads_after_the_sign", [] { return print(u"[%05d]", -42); }, u"[-0042]"},
        FormatRow{"minus_wins_over_zero", [] { return print(u"[%-05d]", 42); }, u"[42   ]"},
        FormatRow{"width_smaller_than_text", [] { return print(u"[%2d]", 12345); }, u"[12345]"},
        FormatRow{"zero_padded_hex", [] { return print(u"%08X", 0xBEEFu); }, u"0000BEEF"},
        FormatRow{"string_width", [] { return print(u"[%6s|%-6s]", u"ab", u"cd"); },
                  u"[    ab|cd    ]"},
        FormatRow{"string_ignores_zero", [] { return print(u"[%04s]", u"ab"); }, u"[  ab]"},
        FormatRow{"char_width", [] { return print(u"[%3c]", u'x'); }, u"[  x]"},
        // 'l': 32 bits, as LONG and DWORD.
        FormatRow{"negative_long", [] { return print(u"%ld", kMinusFive); }, u"-5"},
        FormatRow{"most_negative_long",
                  [] { return print(u"%ld", static_cast<LONG>(0x80000000u)); }, u"-2147483648"},
        FormatRow{"unsigned_long", [] { return print(u"%lu", kAllOnes); }, u"4294967295"},
        FormatRow{"long_hex", [] { return print(u"%lx", kAllOnes); }, u"ffffffff"},
        FormatRow{"plain_int_negative", [] { return print(u"%d|%i", -7, -8); }, u"-7|-8"},
        // 'll': 64 bits.
        FormatRow{"long_long", [] { return print(u"%lld", -5000000000LL); }, u"-5000000000"},
        FormatRow{"unsigned_long_long", [] { return print(u"%llu", 0xFFFFFFFFFFFFFFFFULL); },
                  u"18446744073709551615"},
        FormatRow{"long_long_hex", [] { return print(u"%llX", 0x123456789ABCULL); },
                  u"123456789ABC"},
        // 'h': 16-bit numbers, narrow characters and strings.
        FormatRow{"short", [] { return print(u"%hd", 0x1FFFF); }, u"-1"},
        FormatRow{"unsigned_short", [] { return print(u"%hu", 0x12345); }, u"9029"},
        FormatRow{"short_hex", [] { return print(u"%04hx", 0xABCD1234u); }, u"1234"},
        FormatRow{"narrow_string", [] { return print(u"%hs!", "narrow"); }, u"narrow!"},
        FormatRow{"narrow_string_width", [] { return print(u"[%-8hs]", "ab"); }, u"[ab      ]"},
        FormatRow{"narrow_char", [] { return print(u"%hc", 'q'); }, u"q"},
        FormatRow{"narrow_capital_s", [] { return print(u"%S", "narrow"); }, u"narrow"},
        FormatRow{"narrow_null", [] { return print(u"%hs", static_cast<const char*>(nullptr)); },
                  u"(null)"},
        // 'l' with characters and strings: wide.
        FormatRow{"wide_string", [] { return print(u"%ls", u"wide"); }, u"wide"},
        FormatRow{"wide_capital_s", [] { return print(u"%lS", u"wide"); }, u"wide"},
        FormatRow{"wide_char", [] { return print(u"%lc%c", u'\uFF01', u'\uFF01'); },
                  u"\uFF01\uFF01"},
        // The rest.
        FormatRow{"percent", [] { return print(u"%d%%", 50); }, u"50%"},
        FormatRow{"unknown_conversion_kept", [] { return print(u"%q"); }, u"%q"},
        FormatRow{"trailing_percent", [] { return print(u"end%"); }, u"end"}),
    [](const testing::TestParamInfo<FormatRow>& info) { return std::string(info.param.name); });

}  // namespace

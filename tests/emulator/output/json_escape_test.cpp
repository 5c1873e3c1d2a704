/*
 * Checks that escaping text for JSON and unescaping it are exact inverses, and that the decoder is
 * strict. Every byte value goes through the round trip, a few outputs are pinned literally, and a
 * table of malformed inputs must give nullopt.
 */
#include "output/json_escape.h"

#include <gtest/gtest.h>

#include <string>

namespace emulator {
namespace {

// Built by count, since a C string would end at byte 0.
std::string byteText(int byte) { return std::string(1, static_cast<char>(byte)); }

// Every byte, alone and between others, comes back as it was, and its escaped form fits on one
// line with no control character left in it.
TEST(JsonEscapeTest, EveryByteRoundTrips) {
    std::string everyByte;
    for (int byte = 0; byte < 256; ++byte) {
        everyByte += byteText(byte);
        // The second text puts a backslash right after the byte, so byte 92 gives two in a row.
        for (const std::string& text : {byteText(byte), "a" + byteText(byte) + "\\z"}) {
            const std::string escaped = jsonEscaped(text);
            for (const char c : escaped)
                EXPECT_GE(static_cast<unsigned char>(c), 0x20) << "byte " << byte;
            EXPECT_EQ(jsonUnescaped(escaped), text) << "byte " << byte;
        }
    }
    EXPECT_EQ(jsonUnescaped(jsonEscaped(everyByte)), everyByte);
    EXPECT_EQ(jsonUnescaped(jsonEscaped(everyByte + everyByte)), everyByte + everyByte);
}

TEST(JsonEscapeTest, WritesTheFormsJsonReadersExpect) {
    EXPECT_EQ(jsonEscaped("say \"hi\"\\"), "say \\\"hi\\\"\\\\");
    EXPECT_EQ(jsonEscaped("a\nb\rc\td"), "a\\nb\\rc\\td");
    EXPECT_EQ(jsonEscaped(std::string("\0\x1f", 2)), "\\u0000\\u001f");
    // Bytes from 0x7f up pass through unescaped.
    EXPECT_EQ(jsonEscaped("\x7f\xc3\xa9"), "\x7f\xc3\xa9");
}

class MalformedEscapeTest : public testing::TestWithParam<const char*> {};

TEST_P(MalformedEscapeTest, IsNoEscapedText) { EXPECT_EQ(jsonUnescaped(GetParam()), std::nullopt); }

INSTANTIATE_TEST_SUITE_P(Forms, MalformedEscapeTest,
                         testing::Values("ends in \\", "\\x41", "\\b", "\\/", "\\u004", "\\u0041",
                                         "\\u000A", "\\u000a", "\\u0020", "\\u00ff", "bare \"",
                                         "line\nbreak", "tab\there"));

}  // namespace
}  // namespace emulator

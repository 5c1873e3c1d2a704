/*
 * Checks the conversions between UTF-8 and UTF-16, including malformed input, and the wide-string
 * routines on 16-bit characters.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/text.h"

namespace {

TEST(Text, RoundTripsBmpAndSupplementaryCharacters) {
    // U+FF01 needs three UTF-8 bytes; U+1F600 needs four, and a surrogate pair in UTF-16.
    const std::u16string wide = u"\\FlashDisk\\\uFF01\U0001F600.bmp";
    EXPECT_EQ(wide, platform::toUtf16(platform::toUtf8(wide)));
    EXPECT_EQ("\\FlashDisk\\\xEF\xBC\x81\xF0\x9F\x98\x80.bmp", platform::toUtf8(wide));
}

TEST(Text, InvalidInputBecomesReplacementCharacter) {
    // The literal is split because "b" would otherwise be read as another hex digit of the escape.
    EXPECT_EQ(u"a\uFFFDb", platform::toUtf16("a\xFF"
                                             "b"));
    // Each byte of the unfinished sequence is replaced separately.
    EXPECT_EQ(u"\uFFFD\uFFFD", platform::toUtf16("\xE2\x82"));
    EXPECT_EQ("\xEF\xBF\xBD", platform::toUtf8(std::u16string(1, char16_t(0xD800))));
}

TEST(WideString, RoutinesTheProgramUses) {
    EXPECT_EQ(5u, wcslen(u"\\Temp"));
    EXPECT_EQ(0, _wcsicmp(u"\\FLASHDISK\\x", u"\\flashdisk\\X"));
    EXPECT_NE(0, wcscmp(u"\\FlashDisk", u"\\flashdisk"));
    // Only the first 10 characters count, exactly the length of "\flashdisk".
    EXPECT_EQ(0, _wcsnicmp(u"\\FlashDiskData", u"\\flashdisk", 10));
    const char16_t* path = u"\\Windows\\quorvel.dll";
    EXPECT_EQ(path + 8, wcsrchr(path, u'\\'));
    EXPECT_EQ(nullptr, wcsrchr(path, u'/'));
    char16_t joined[32];
    wcscpy(joined, u"logo");
    wcscat(joined, u".bmp");
    EXPECT_EQ(std::u16string(u"logo.bmp"), joined);
}

}  // namespace

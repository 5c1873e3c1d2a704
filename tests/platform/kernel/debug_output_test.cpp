/*
 * Checks the UTF-16 formatter and where debug prints end up. The formatter tests call FormatWideV
 * through small variadic wrappers. The print tests send lines through NKDbgPrintfW and read them
 * back as UTF-8 from a live DebugCapture, or from stderr when no capture exists.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/debug_log.h"
#include "platform/text.h"

namespace {

struct FormatCase {
    const char* name;
    std::u16string expected;
    std::u16string actual;
};

// The result is built by reading the buffer up to its terminator, so expected texts must stay
// under 256 characters or they come back cut.
std::u16string format(const char16_t* fmt, ...) {
    char16_t buffer[256];
    va_list args;
    va_start(args, fmt);
    FormatWideV(buffer, 256, fmt, args);
    va_end(args);
    return buffer;
}

TEST(WideFormat, ConversionsTheDriverMessagesUse) {
    const FormatCase cases[] = {
        {"signed", u"-42 7", format(u"%d %d", -42, 7)},
        {"unsigned", u"4294967295", format(u"%u", 0xFFFFFFFFu)},
        {"hex lower and upper", u"ab AB", format(u"%x %X", 0xAB, 0xAB)},
        {"zero padded bytes", u"0a 0F", format(u"%02x %02X", 0x0A, 0x0F)},
        {"zero padded words", u"00FD 0000BEEF", format(u"%04X %08X", 0xFD, 0xBEEF)},
        {"wide string and char", u"QRV1: x", format(u"%s %c", u"QRV1:", u'x')},
        {"percent sign", u"100%", format(u"100%%")},
        {"width with spaces", u"   5|5   ", format(u"%4d|%-4d", 5, 5)},
        {"negative zero padded", u"-05", format(u"%03d", -5)},
        {"null string", u"(null)", format(u"%s", static_cast<const char16_t*>(nullptr))},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, c.actual) << c.name;
}

TEST(WideFormat, OutputIsCutAtCapacityAndTerminated) {
    char16_t buffer[5];
    auto cut = [&](const char16_t* fmt, ...) {
        va_list args;
        va_start(args, fmt);
        const int written = FormatWideV(buffer, 5, fmt, args);
        va_end(args);
        return written;
    };
    // The capacity of 5 includes the terminator, so four of the eight characters fit. The return
    // value is the 4 written, not the 8 the full text needs.
    EXPECT_EQ(4, cut(u"%s", u"abcdefgh"));
    EXPECT_EQ(std::u16string(u"abcd"), buffer);
}

TEST(DebugOutput, ListenerKeepsLinesAsUtf8UntilCleared) {
    platform::DebugCapture capture;
    NKDbgPrintfW(TEXT("FMD: Using %dbit ECC.\r\n"), 4);
    NKDbgPrintfW(TEXT("Sector %d:eccsp error,bRet %x, signature %02X%02X!\r\n"), 9, 0, 0x55, 0xAA);
    EXPECT_EQ("FMD: Using 4bit ECC.\r\nSector 9:eccsp error,bRet 0, signature 55AA!\r\n",
              capture.text());
    // The match is case-sensitive: "eccsp" in the second line does not count.
    EXPECT_EQ(1u, capture.count("ECC"));
    capture.clear();
    EXPECT_EQ("", capture.text());
}

TEST(DebugOutput, FullWidthCharactersSurviveAsUtf8) {
    platform::DebugCapture capture;
    NKDbgPrintfW(TEXT("%s\r\n"), TEXT("\uFF01done"));
    // The literal is split because a hex escape takes every hex digit after it: unsplit, the "d"
    // of "done" would join \x81.
    EXPECT_EQ(
        "\xEF\xBC\x81"
        "done\r\n",
        capture.text());
}

TEST(DebugOutput, WithoutListenerNothingIsKept) {
    testing::internal::CaptureStderr();
    NKDbgPrintfW(TEXT("to stderr %u\r\n"), 3u);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ("to stderr 3\r\n", err);
    // Created after the print, to show that a new listener is not handed earlier lines.
    platform::DebugCapture capture;
    EXPECT_EQ("", capture.text());
}

}  // namespace

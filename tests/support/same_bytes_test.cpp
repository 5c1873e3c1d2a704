// What sameBytes says: nothing for equal buffers, and for unequal ones the first differing offset,
// the count of differing bytes and both sides' bytes around the first difference.
#include "support/same_bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testsupport::sameBytes;

// Copies the text into a string of its own, because message() returns a pointer into the result
// and some tests pass a temporary.
std::string messageOf(const ::testing::AssertionResult& result) { return result.message(); }

// Byte i holds i modulo 256, so in a dump of up to 256 bytes each unchanged byte reads as the low
// two digits of its own offset.
std::vector<std::uint8_t> counting(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i);
    return bytes;
}

TEST(SameBytes, EqualBuffersPass) {
    EXPECT_TRUE(sameBytes(counting(300), counting(300)));
    // With both sizes 0, the common length and the first mismatch are both 0, which counts as
    // equal.
    EXPECT_TRUE(sameBytes(std::vector<std::uint8_t>{}, std::vector<std::uint8_t>{}));
}

TEST(SameBytes, NamesTheFirstDifferenceAndShowsBothSidesAroundIt) {
    auto actual = counting(64);
    // Offset 0x25 lies in row 0x20, so the window runs from one row before it to one after, 0x10
    // to 0x3F. The change at 0x30 falls in the last row and is marked too.
    actual[0x25] = 0xEE;
    actual[0x30] = 0xEF;
    const auto result = sameBytes(counting(64), actual);
    ASSERT_FALSE(result);
    // The empty line under row 0x10 is its marker row, which has no differences and loses its
    // trailing spaces.
    EXPECT_EQ(messageOf(result),
              "bytes differ: expected 64 bytes, actual 64; first difference at offset 0x25 (37); "
              "differing bytes: 2\n"
              "  expected 0x000010: 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F\n"
              "  actual   0x000010: 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F\n"
              "\n"
              "  expected 0x000020: 20 21 22 23 24 25 26 27 28 29 2A 2B 2C 2D 2E 2F\n"
              "  actual   0x000020: 20 21 22 23 24 EE 26 27 28 29 2A 2B 2C 2D 2E 2F\n"
              "                                    ^^\n"
              "  expected 0x000030: 30 31 32 33 34 35 36 37 38 39 3A 3B 3C 3D 3E 3F\n"
              "  actual   0x000030: EF 31 32 33 34 35 36 37 38 39 3A 3B 3C 3D 3E 3F\n"
              "                     ^^\n");
}

TEST(SameBytes, OffsetsOfASliceCountFromWhereItStarts) {
    auto actual = counting(8);
    // Turns 03 into 02, hence the repeated 02 in the expected row; the reported offset is 0x800 +
    // 3.
    actual[3] ^= 1;
    const std::string message = messageOf(sameBytes(counting(8), actual, 0x800));
    EXPECT_NE(message.find("first difference at offset 0x803 (2051); differing bytes: 1"),
              std::string::npos)
        << message;
    EXPECT_NE(message.find("  actual   0x000800: 00 01 02 02 04"), std::string::npos) << message;
}

TEST(SameBytes, ASizeDifferenceCountsTheMissingBytes) {
    // The 18 shared bytes match, so the first difference is where the shorter buffer ends.
    const std::string message = messageOf(sameBytes(counting(20), counting(18)));
    EXPECT_NE(message.find("expected 20 bytes, actual 18; first difference at offset 0x12 (18); "
                           "differing bytes: 2"),
              std::string::npos)
        << message;
    EXPECT_NE(message.find("  actual   0x000010: 10 11\n"), std::string::npos) << message;
    // 20 columns of label and 3 for each of the two matching bytes, then a marker for each byte
    // only one side has.
    EXPECT_NE(message.find("                           ^^ ^^\n"), std::string::npos) << message;
}

}  // namespace

// The readiness check.
#include <gtest/gtest.h>

#include "picture/picture_file.h"
#include "picture_fixture.h"

namespace picturetest {
namespace {

struct ReadinessRow {
    const char* name;
    std::string bytes;
    BOOL ready;
};

// Takes the bytes by value, so the caller's string stays intact for the other rows.
std::string withByte(std::string bytes, std::size_t at, char value) {
    bytes[at] = value;
    return bytes;
}

const std::vector<std::uint16_t> kFourPixels(4, 0xF800);

class ReadinessTest : public PictureFixture {};

TEST_F(ReadinessTest, TestsSizeBitCountAndCompressionOnly) {
    // The file itself is only 54 + 8 = 62 bytes long; 0x200000 is just what its header declares.
    // The first rows therefore test the declared size, not the real one.
    const std::string ready = bootPictureBytes(2, 2, kFourPixels, 0x200000);
    // The rows sit on both sides of each limit: 0x200000 passes and 0x200001 fails, 54 bytes pass
    // and 53 fail. 0x80000036 would be negative, and so below the limit, if the size were compared
    // as a signed number.
    const ReadinessRow rows[] = {
        {"bfSize 0x200000", ready, TRUE},
        {"bfSize 0x200001", bootPictureBytes(2, 2, kFourPixels, 0x200001), FALSE},
        {"bfSize with the top bit set", bootPictureBytes(2, 2, kFourPixels, 0x80000036), FALSE},
        {"24 bits", bootPictureBytes(2, 2, kFourPixels, 70, 24), FALSE},
        {"8 bits", bootPictureBytes(2, 2, kFourPixels, 70, 8), FALSE},
        {"bit fields", bootPictureBytes(2, 2, kFourPixels, 70, 16, 3), FALSE},
        {"header alone, no pixels", bootPictureBytes(2, 2, {}, 54), TRUE},
        {"53 bytes", ready.substr(0, 53), FALSE},
        {"BM only", "BM", FALSE},
        {"MB", withByte(ready, 0, 'M'), FALSE},
        // A top-down file is converted, so that its negative height never reaches the flash.
        {"top-down", bootPictureBytes(2, -2, kFourPixels, 62), FALSE},
        // Not examined: the sizes, the info header's length, the pixel offset.
        {"larger than any screen", bootPictureBytes(5000, 4000, {}, 1000), TRUE},
        {"height 0", bootPictureBytes(2, 0, {}, 54), TRUE},
        {"info header of 124 bytes", withByte(ready, 14, 124), TRUE},
        {"pixel offset 0", withByte(ready, 10, 0), TRUE},
    };
    for (const ReadinessRow& row : rows) {
        // Each row overwrites the same file, so the check cannot be answered from an earlier row's
        // content.
        put(u"\\My Documents\\p.bmp", row.bytes);
        EXPECT_EQ(IsReadyBitmap(CString(u"\\My Documents\\p.bmp")), row.ready) << row.name;
    }
    EXPECT_FALSE(IsReadyBitmap(CString(u"\\My Documents\\missing.bmp")));
    // The last row changes one byte without changing the length, so the file left behind must
    // still have the 62 bytes of the ready picture.
    EXPECT_EQ(read(u"\\My Documents\\p.bmp").size(), ready.size()) << "the file stays as it was";
}

}  // namespace
}  // namespace picturetest

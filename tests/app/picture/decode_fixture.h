// Pictures decoded through the whole conversion: a main dialog whose start-up converts one file
// into a boot picture file, and its 5-6-5 pixels compared with the picture that was encoded.
#pragma once

#include <optional>
#include <string>

#include "picture_fixture.h"
#include "test_pictures.h"

namespace picturetest {

// The 5-6-5 value the platform stores for an 8-bit colour (each channel rounded).
std::uint16_t rgb565(const imagingtest::Rgba& colour);

class DecodeFixture : public PictureFixture {
  protected:
    // The boot picture file ConvertPicture makes from `bytes` on the 240 x 320 screen, or
    // nothing when it refuses them (`shown` holds the message boxes it showed).
    std::optional<BootPicture> convert(const std::string& bytes);
    // Every pixel of `picture` is `expected` at its own size, each channel (widened back to
    // 8 bits) within `tolerance` of the 5-6-5 value of the expected colour.
    testing::AssertionResult matches(const BootPicture& picture,
                                     const imagingtest::TestImage& expected, int tolerance) const;

    std::vector<platform::MessageBoxRecord> shown;
};

}  // namespace picturetest

/*
 * Drives one encoded picture through the real conversion and checks the pixels that come out.
 * convert() stores the bytes under a fixed device path and runs a dialog whose start-up converts
 * that file, then parses the output only when the conversion reported success. matches() takes
 * that result and compares it with the expected picture, reducing both to 5-6-5 first.
 */
#include "decode_fixture.h"

#include <cstdio>
#include <cstdlib>

#include "shell/tindral_dlg.h"

namespace picturetest {
namespace {

constexpr char16_t kSource[] = u"\\My Documents\\picture";
constexpr char16_t kOutput[] = u"\\My Documents\\picture.tmp";

class ConvertingDialog : public CTindralDlg {
  public:
    BOOL converted = FALSE;

  protected:
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        converted = ConvertPicture(CString(kSource), CString(kOutput));
        EndDialog(IDOK);
        return FALSE;
    }
};

// max is all ones (31 or 63), so it serves as the mask as well as the scale. Adding max / 2 rounds
// to nearest: a 5-bit 16 gives (4080 + 15) / 31 = 132.
int channel(std::uint16_t value, int shift, int max) {
    return (((value >> shift) & max) * 255 + max / 2) / max;
}

}  // namespace

std::uint16_t rgb565(const imagingtest::Rgba& c) {
    // Adding 127 rounds to nearest: 128 becomes 16 of 31 and 32 of 63.
    auto narrow = [](int value, int max) { return (value * max + 127) / 255; };
    return static_cast<std::uint16_t>(narrow(c.r, 31) << 11 | narrow(c.g, 63) << 5 |
                                      narrow(c.b, 31));
}

std::optional<BootPicture> DecodeFixture::convert(const std::string& bytes) {
    put(kSource, bytes);
    platform::MessageBoxes::clear();
    // The answer is queued before DoModal() because a refusal shows its message box while the
    // dialog is still starting.
    platform::MessageBoxes::queueAnswer(IDOK);
    ConvertingDialog dialog;
    dialog.DoModal();
    shown = boxes();
    platform::MessageBoxes::clear();
    if (!dialog.converted) return std::nullopt;
    return parseBootPicture(read(kOutput));
}

testing::AssertionResult DecodeFixture::matches(const BootPicture& picture,
                                                const imagingtest::TestImage& expected,
                                                int tolerance) const {
    if (picture.width != expected.width || picture.height != expected.height)
        return testing::AssertionFailure()
               << "size " << picture.width << " x " << picture.height << ", expected "
               << expected.width << " x " << expected.height;
    for (int y = 0; y < expected.height; ++y)
        for (int x = 0; x < expected.width; ++x) {
            const std::uint16_t got = picture.pixel(x, y);
            const std::uint16_t want = rgb565(expected.at(x, y));
            // One step of a 5-bit channel is 8 or 9 after widening and one of the 6-bit channel 4
            // or 5, so a tolerance of 6 lets green be one step off but red and blue not at all.
            const int differences[3] = {channel(got, 11, 31) - channel(want, 11, 31),
                                        channel(got, 5, 63) - channel(want, 5, 63),
                                        channel(got, 0, 31) - channel(want, 0, 31)};
            for (int d : differences)
                if (std::abs(d) > tolerance) {
                    char values[40];
                    std::snprintf(values, sizeof values, "0x%04X, expected 0x%04X", got, want);
                    return testing::AssertionFailure()
                           << "pixel " << x << "," << y << " is " << values;
                }
        }
    return testing::AssertionSuccess();
}

}  // namespace picturetest

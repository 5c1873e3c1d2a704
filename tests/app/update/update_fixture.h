// A fixture for the update on an emulated device: the device brought up the way the `tindral`
// executable does it, the built driver library at "\Windows\quorvel.dll" (where the program
// extracts it), and helpers that write boot picture files, run the progress dialog on a
// user-interface thread of its own and answer each message box, noting what the dialog showed
// when the box opened. TearDown checks that the chip saw no protocol violation.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "emulator/temporary_folder.h"
#include "options/options.h"
#include "platform/board.h"
#include "windows.h"

namespace updatetest {

inline constexpr LPCWSTR kDriverKey = u"Drivers\\BuiltIn\\QRV";
inline constexpr std::size_t kFirstPictureBlock = 17;
inline constexpr std::size_t kPictureBlocks = 38;

// A message box of the update and the dialog's progress position and status text as it opened.
struct BoxSeen {
    std::u16string text;
    std::u16string caption;
    UINT style;
    int position;
    std::u16string status;
    bool operator==(const BoxSeen&) const = default;
};
void PrintTo(const BoxSeen& box, std::ostream* out);

// The fields of a boot picture file's 54-byte header that the update looks at.
struct PictureHeader {
    std::uint16_t signature = 0x4D42;
    std::uint32_t fileSize;
    std::int32_t width;
    std::int32_t height;
    std::uint16_t bitCount = 16;
    std::uint32_t compression = 0;
    std::uint32_t imageSize;
};
PictureHeader headerFor(int width, int height);
// The header followed by seeded random pixels (`pixelBytes` of them).
std::vector<std::uint8_t> bootPictureFile(const PictureHeader& header, std::size_t pixelBytes,
                                          unsigned seed);

// The bytes the driver must store for a boot picture file: width and height, then its pixels.
std::vector<std::uint8_t> sentBytes(const std::vector<std::uint8_t>& file);
// The blocks outside the picture area (no bad blocks: blocks 17 to 54) whose pages changed since
// the snapshot, one line each with the owner the block had and its first and last changed page:
// "" when none did.
std::string changedOutsideArea(const platform::hw::Snapshot& before);
// The first `count` bytes of the picture area, read from the raw chip.
std::vector<std::uint8_t> pictureArea(std::size_t count);
// Fills a few pages before, between and after the area's blocks with seeded data, the way a
// file system would have left them.
void fillOutsideArea(unsigned seed);
// The driver is gone: registry key deleted, no device active, partition mounted again.
void expectDriverGone();

class UpdateFixture : public testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    std::filesystem::path hostPath(std::u16string_view devicePath) const;
    void writeDeviceFile(std::u16string_view devicePath, const std::vector<std::uint8_t>& bytes);

    // Runs the progress dialog for `picturePath` until it has closed, answering every box with
    // OK (after `onBox`, when given, has seen the dialog); returns the boxes in order. Fails
    // the test if the dialog does not end.
    std::vector<BoxSeen> runUpdate(std::u16string_view picturePath,
                                   const std::function<void(HWND dialog)>& onBox = {});

    // The driver is gone: registry key deleted, no device active, library unloaded, partition
    // mounted again.
    void expectDriverRemoved() const;
    bool libraryLoaded() const;

    emulator::EmulatorOptions options;

  private:
    emulator::TemporaryFolder folder_;
};

}  // namespace updatetest

/*
 * Brings up an emulated device in a temporary folder and checks what that leaves behind: the NAND
 * image file, the screen, the program path and the process list. The fixture prepares the options,
 * a test changes them and hands them to bringUpDevice. The board, the screen and the process list
 * are shared by the whole test program, so what one bring-up sets lasts until something replaces
 * it. A test that wants the image read back from disk must therefore first make the board let go
 * of it.
 */
#include "emulated_device.h"

#include <gtest/gtest.h>

#include <fstream>

#include "device_folder_setup.h"
#include "platform/board.h"
#include "platform/device_folder.h"
#include "platform/module.h"
#include "platform/screen.h"
#include "platform/text.h"
#include "temporary_folder.h"
#include "tlhelp32.h"
#include "windows.h"
#include "support/same_bytes.h"

namespace emulator {
namespace {

namespace fs = std::filesystem;
namespace hw = platform::hw;
using testsupport::sameBytes;

class EmulatedDeviceTest : public testing::Test {
  protected:
    EmulatedDeviceTest() {
        options.deviceFolder = folder_.path() / "device";
        options.chip = hw::kChipEcF1;  // the smallest image
    }
    // GoogleTest calls this before the fixture's members are destroyed, so the image file is
    // released before folder_ goes away.
    void TearDown() override {
        hw::Board::instance().reset(hw::kChipEcDa);  // lets go of the image file
        platform::DeviceFolder::setRoot({});
    }
    fs::path image() const { return options.deviceFolder / kNandImageName; }

    EmulatorOptions options;

  private:
    TemporaryFolder folder_;
};

TEST_F(EmulatedDeviceTest, NewImageIsErasedAndSizedForTheChip) {
    bringUpDevice(options);
    EXPECT_EQ(fs::file_size(image()), hw::kChipEcF1.pages() * hw::kRawPageBytes);
    EXPECT_STREQ(hw::Board::instance().chip().name, "EC F1");
    // The first and last pages stand for the whole image; reading the last one also shows that the
    // board reaches the end of the file.
    for (std::size_t page : {std::size_t{0}, hw::kChipEcF1.pages() - 1})
        EXPECT_TRUE(sameBytes(hw::erasedPage(), hw::Board::instance().readPage(page))) << page;
}

TEST_F(EmulatedDeviceTest, ExistingImageIsUsedAsItIs) {
    bringUpDevice(options);
    hw::RawPage page = hw::erasedPage();
    page[0] = 0x12;
    page[hw::kRawPageBytes - 1] = 0x34;
    hw::Board::instance().writePage(5, page);
    // Switching to another chip drops the open image, so the second bring-up has to find the page
    // in the file rather than in a board that is still attached.
    hw::Board::instance().reset(hw::kChipEcDa);

    bringUpDevice(options);
    EXPECT_TRUE(sameBytes(page, hw::Board::instance().readPage(5)));
}

TEST_F(EmulatedDeviceTest, ImageOfAnotherSizeIsRefusedAndKept) {
    fs::create_directories(options.deviceFolder);
    // These 9 bytes are what the size check at the end expects to find untouched: a refused image
    // is neither grown nor replaced.
    std::ofstream(image()) << "too short";
    try {
        bringUpDevice(options);
        FAIL() << "accepted";
    } catch (const DeviceSetupError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find(image().string()), std::string::npos) << message;
        EXPECT_NE(message.find(std::to_string(hw::kChipEcF1.pages() * hw::kRawPageBytes)),
                  std::string::npos)
            << message;
    }
    EXPECT_EQ(fs::file_size(image()), 9u);
}

TEST_F(EmulatedDeviceTest, SetsScreenProgramPathAndProcesses) {
    options.screen = {320, 240};
    options.programPath = "\\Storage Card\\Tools\\Tindral.exe";
    options.processes = {"\\FlashDisk\\a.exe", "\\Windows\\b.exe", "\\FlashDisk\\c.exe"};
    options.refusedProcess = "\\Windows\\b.exe";
    const std::vector<DWORD> ids = bringUpDevice(options);

    EXPECT_EQ(platform::Screen::width(), 320);
    EXPECT_EQ(platform::Screen::height(), 240);
    EXPECT_EQ(platform::programPath(), u"\\Storage Card\\Tools\\Tindral.exe");
    EXPECT_TRUE(fs::exists(options.deviceFolder / "Storage Card" / "Tools" / "Up.bmp"));

    // The ids come back in the order of options.processes, and the refused process keeps its
    // place. Index 1 therefore has an id, but opening it yields null.
    ASSERT_EQ(ids.size(), 3u);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const HANDLE process = OpenProcess(0, FALSE, ids[i]);
        if (i == 1) {
            EXPECT_EQ(process, nullptr);
            continue;
        }
        ASSERT_NE(process, nullptr) << i;
        WCHAR path[MAX_PATH];
        ASSERT_GT(GetModuleFileNameW(static_cast<HMODULE>(process), path, MAX_PATH), 0u);
        EXPECT_EQ(platform::toUtf8(path), options.processes[i]);
        CloseHandle(process);
    }
}

TEST_F(EmulatedDeviceTest, AnotherBringUpForgetsEarlierProcesses) {
    options.processes = {"\\FlashDisk\\a.exe"};
    bringUpDevice(options);
    options.processes.clear();
    bringUpDevice(options);

    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    ASSERT_NE(snapshot, INVALID_HANDLE_VALUE);
    PROCESSENTRY32 entry{};
    // Process32First requires the caller to fill in the structure's size beforehand.
    entry.dwSize = sizeof(entry);
    int listed = 0;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
        ++listed;
    CloseToolhelp32Snapshot(snapshot);
    EXPECT_EQ(listed, 1);  // the program alone
}

}  // namespace
}  // namespace emulator

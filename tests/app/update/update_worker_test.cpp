// The update worker behind the progress dialog, and the driver's installation and removal: the
// outcomes the user sees (message boxes in order, with the progress position and status text
// showing as each opens), what reaches the chip, and what is left on the device afterwards.
// Faults come from the edges: a missing library file, a storage manager without the flash
// store, bad picture files, a failing page program, bit errors the ECC cannot correct.
#include <gtest/gtest.h>

#include "platform/device_manager.h"
#include "platform/registry.h"
#include "platform/storage_manager.h"
#include "update/quorvel_process.h"
#include "update_fixture.h"

namespace updatetest {
namespace {

namespace hw = platform::hw;

constexpr LPCWSTR kPicturePath = u"\\Storage Card\\boot.bmp";
constexpr int kWidth = 240;
constexpr int kHeight = 287;
// 240 * 287 * 2 = 137760 bytes; with the 8 bytes of width and height the driver stores 137768.
constexpr std::size_t kPixelBytes = kWidth * kHeight * 2;
constexpr unsigned kSeed = 6151;
constexpr UINT kIconHand = 0x10;
constexpr UINT kIconExclamation = 0x30;
constexpr UINT kIconAsterisk = 0x40;

// BoxSeen compares all its fields, so a run that reaches the right message at another position or
// status fails as well.
const BoxSeen kSucceeded{u"Windows CE Boot picture updated successfully!", u"Success",
                         kIconAsterisk, 35, u"Load partition success"};

// The position tells where the update stopped: 4 when the picture could not be opened, 5 when its
// header was refused. The default status belongs to a run that has already dismounted the
// partition.
BoxSeen formatError(int position, const char16_t* status = u"Unmount the partition with success") {
    return {u"Picture format error!", u"Error", kIconHand, position, status};
}

class UpdateWorkerTest : public UpdateFixture {};

TEST_F(UpdateWorkerTest, TheProgressDialogIsTheDynamicClassQuorvelProcess) {
    QuorvelProcess dialog(nullptr, CString(kPicturePath));
    // Without its own runtime class the dialog would report the name of a base class here.
    EXPECT_STREQ(dialog.GetRuntimeClass()->m_lpszClassName, "QuorvelProcess");
    EXPECT_TRUE(dialog.IsKindOf(RUNTIME_CLASS(CDialog)));
}

TEST_F(UpdateWorkerTest, WritesThePictureBehindItsSizeAndRemovesTheDriver) {
    // Filled before the snapshot, so these pages count as changed only if the update touches them.
    fillOutsideArea(kSeed + 1);
    const PictureHeader header = headerFor(kWidth, kHeight);
    const auto file = bootPictureFile(header, kPixelBytes, kSeed);
    writeDeviceFile(kPicturePath, file);
    const hw::Snapshot before = hw::Board::instance().snapshot();

    EXPECT_EQ(runUpdate(kPicturePath), std::vector<BoxSeen>{kSucceeded});

    const auto expected = sentBytes(file);
    EXPECT_TRUE(pictureArea(expected.size()) == expected) << "the picture area differs";
    EXPECT_EQ(changedOutsideArea(before), "");
    expectDriverRemoved();
    const auto partition = platform::StorageManager::partitionState(u"MSFlash", u"Part00");
    // Exact counts, so a repeated dismount or a second mount fails the test too.
    EXPECT_EQ(partition->dismountRequests, 1);
    EXPECT_EQ(partition->mountRequests, 1);
}

TEST_F(UpdateWorkerTest, RegistersTheDriverWithItsFiveValuesWhileItRuns) {
    // A failing activation leaves the key in place, so its values can be read afterwards.
    std::filesystem::remove(hostPath(u"\\Windows\\quorvel.dll"));
    // Two by two pixels take 2 * 2 * 2 = 8 bytes.
    writeDeviceFile(kPicturePath, bootPictureFile(headerFor(2, 2), 8, kSeed));

    EXPECT_EQ(runUpdate(kPicturePath),
              (std::vector<BoxSeen>{{u"Load SimpleDriver Error.", u"Tindral", MB_OK, 0,
                                     u"Verifying the picture file..."}}));

    using platform::Registry;
    EXPECT_EQ(Registry::stringValue(kDriverKey, u"Prefix"), u"QRV");
    EXPECT_EQ(Registry::stringValue(kDriverKey, u"Dll"), u"quorvel.dll");
    EXPECT_EQ(Registry::stringValue(kDriverKey, u"FriendlyName"), u"Quorvel Driver");
    EXPECT_EQ(Registry::dwordValue(kDriverKey, u"Order"), 0u);
    EXPECT_EQ(Registry::dwordValue(kDriverKey, u"Index"), 1u);
    // Three characters and the terminator at two bytes each make 8.
    EXPECT_EQ(Registry::value(kDriverKey, u"Prefix")->data.size(), 8u);  // terminator included
    const auto partition = platform::StorageManager::partitionState(u"MSFlash", u"Part00");
    // The activation fails before a dismount is requested, so the partition was never taken away.
    EXPECT_EQ(partition->dismountRequests, 0);
    EXPECT_EQ(platform::DeviceManager::activeDevices(), 0u);
}

TEST_F(UpdateWorkerTest, AnUpdateAfterAFailedActivationReusesTheKeyAndRemovesIt) {
    const PictureHeader header = headerFor(kWidth, kHeight);
    const auto file = bootPictureFile(header, kPixelBytes, kSeed);
    writeDeviceFile(kPicturePath, file);
    const auto library = hostPath(u"\\Windows\\quorvel.dll");
    std::filesystem::rename(library, library.string() + ".away");
    // The single box is the failed activation; the size is asserted because the rest of the test
    // is pointless if the first run went further.
    ASSERT_EQ(runUpdate(kPicturePath).size(), 1u);
    // The key left behind is what the second run has to cope with. Without it this would only
    // repeat the ordinary update.
    ASSERT_TRUE(platform::Registry::keyExists(kDriverKey));
    std::filesystem::rename(library.string() + ".away", library);

    EXPECT_EQ(runUpdate(kPicturePath), std::vector<BoxSeen>{kSucceeded});
    EXPECT_TRUE(pictureArea(8 + kPixelBytes) == sentBytes(file));
    expectDriverRemoved();
}

TEST_F(UpdateWorkerTest, AStorageManagerWithoutTheFlashStoreStopsBeforeThePicture) {
    // Replaces the stores that were there after SetUp; TearDown restores the default ones.
    platform::StorageManager::configure({});
    writeDeviceFile(kPicturePath, bootPictureFile(headerFor(kWidth, kHeight), kPixelBytes, kSeed));
    const hw::Snapshot before = hw::Board::instance().snapshot();

    EXPECT_EQ(runUpdate(kPicturePath),
              (std::vector<BoxSeen>{{u"Uninstall FlashDisk failure!", u"Error", kIconHand, 3,
                                     u"Unmount the partition error"}}));
    EXPECT_TRUE(hw::Board::instance().changedPages(before).empty());
    // The checks are made one by one because expectDriverRemoved also requires the flash partition
    // to exist, and here there is none.
    EXPECT_FALSE(platform::Registry::keyExists(kDriverKey));
    EXPECT_EQ(platform::DeviceManager::activeDevices(), 0u);
    EXPECT_FALSE(libraryLoaded());
}

// Pictures the header tests refuse, and one they accept at the limit.
struct HeaderCase {
    const char* name;
    // Alters one field of an otherwise good 2 by 2 header. As a plain function pointer it takes
    // only lambdas that capture nothing.
    void (*change)(PictureHeader&);
    // The pixels really written to the file, whatever `imageSize` says.
    std::size_t pixelBytes;
    std::vector<BoxSeen> boxes;
};

void PrintTo(const HeaderCase& row, std::ostream* out) { *out << row.name; }

// The limits apply to the header's claims, not to the file's length. The row with a file size of
// exactly 0x200000 is a 62-byte file (54 + 8), and the one that fills the transfer buffer still
// claims 62 bytes while holding 2097198. An image size of 0x200000 - 8 plus the 8-byte prefix
// gives exactly 0x200000, and one byte more is refused. The rows copy kSucceeded, which must
// therefore stay defined above them.
const HeaderCase kHeaderCases[] = {
    {"WrongSignature", [](PictureHeader& h) { h.signature = 0x4D43; }, 8, {formatError(5)}},
    {"FileSizeOneAboveTwoMegabytes",
     [](PictureHeader& h) { h.fileSize = 0x200001; },
     8,
     {formatError(5)}},
    {"FileSizeOfExactlyTwoMegabytes",
     [](PictureHeader& h) { h.fileSize = 0x200000; },
     8,
     {kSucceeded}},
    {"TwentyFourBitsPerPixel", [](PictureHeader& h) { h.bitCount = 24; }, 8, {formatError(5)}},
    {"Compressed", [](PictureHeader& h) { h.compression = 3; }, 8, {formatError(5)}},
    {"ImageSizeFillingTheTransferBuffer",
     [](PictureHeader& h) { h.imageSize = 0x200000 - 8; },
     0x200000 - 8,
     {kSucceeded}},
    // The header promises more pixels than the file holds.
    {"ImageSizeBeyondTheEndOfTheFile",
     [](PictureHeader& h) { h.imageSize = 16; },
     8,
     {{u"Image update failed!", u"Error", kIconHand, 29, u"Updating pictures..."}}},
    {"ImageSizeZero",
     [](PictureHeader& h) { h.imageSize = 0; },
     8,
     {{u"Image update failed!", u"Error", kIconHand, 29, u"Updating pictures..."}}},
    // The pixels would not fit behind the 8-byte prefix in the 2 MB transfer buffer.
    {"ImageSizeBeyondTheTransferBuffer",
     [](PictureHeader& h) { h.imageSize = 0x200000 - 7; },
     8,
     {formatError(5)}},
};

class HeaderTests : public UpdateFixture, public testing::WithParamInterface<HeaderCase> {};

// Refused or accepted, each row ends in the same device state: driver removed, nothing changed
// outside the area, and one mount request.
TEST_P(HeaderTests, ShowTheirOutcomeAndRemountTheFlashDisk) {
    PictureHeader header = headerFor(2, 2);
    GetParam().change(header);
    writeDeviceFile(kPicturePath, bootPictureFile(header, GetParam().pixelBytes, kSeed));
    const hw::Snapshot before = hw::Board::instance().snapshot();

    EXPECT_EQ(runUpdate(kPicturePath), GetParam().boxes);
    EXPECT_EQ(changedOutsideArea(before), "");
    expectDriverRemoved();
    EXPECT_EQ(platform::StorageManager::partitionState(u"MSFlash", u"Part00")->mountRequests, 1);
}

// The row names become part of the test names, so they must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Pictures, HeaderTests, testing::ValuesIn(kHeaderCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateWorkerTest, AFileTooShortForItsHeaderIsAFormatError) {
    // The first two bytes are the right signature, so it is the length of four bytes that gets the
    // file refused.
    writeDeviceFile(kPicturePath, {0x42, 0x4D, 0x36, 0x00});
    EXPECT_EQ(runUpdate(kPicturePath), std::vector<BoxSeen>{formatError(5)});
    expectDriverRemoved();
}

TEST_F(UpdateWorkerTest, APictureOnTheFlashDiskCannotBeOpenedOnceItIsDismounted) {
    // The file can be written because the partition is still mounted at this point. The update
    // dismounts it before opening the picture, hence position 4 and not 5.
    writeDeviceFile(u"\\FlashDisk\\boot.bmp", bootPictureFile(headerFor(2, 2), 8, kSeed));
    EXPECT_EQ(runUpdate(u"\\FlashDisk\\boot.bmp"), std::vector<BoxSeen>{formatError(4)});
    expectDriverRemoved();
}

// Chip faults while the picture is written or read back.
struct ChipFaultCase {
    const char* name;
    hw::FaultPlan plan;
    std::vector<BoxSeen> boxes;
};

void PrintTo(const ChipFaultCase& row, std::ostream* out) { *out << row.name; }

// Chip page on which the picture begins; the fault plans count from it.
constexpr std::size_t kAreaPage = kFirstPictureBlock * hw::kPagesPerBlock;

hw::FaultPlan failingProgramOfSecondSector() {
    hw::FaultPlan plan;
    // The second page of the area fails, so the fault strikes after the write has begun.
    plan.programFailures = {{kAreaPage + 1, 0}};
    return plan;
}

// Two flipped bits in one 512-byte quarter defeat the Hamming code of the default chip.
hw::FaultPlan uncorrectableFourthSector() {
    hw::FaultPlan plan;
    // Bytes 100 and 107 both lie in the page's first 512 bytes, so one code has to cover both
    // flips. They last forever, so reading again does not help.
    plan.flips = {{kAreaPage + 3, 100, 0, hw::kForever}, {kAreaPage + 3, 107, 1, hw::kForever}};
    return plan;
}

// A failed program shows two boxes at the same position, a failed read-back just one. The Enter
// and Esc test uses row 0 by its index, so that row must stay first.
const ChipFaultCase kChipFaultCases[] = {
    {"ProgramFailure",
     failingProgramOfSecondSector(),
     {{u"Error2", u"Error", kIconExclamation, 29, u"Updating pictures..."},
      {u"Image update failed!", u"Error", kIconHand, 29, u"Updating pictures..."}}},
    {"UncorrectableRead",
     uncorrectableFourthSector(),
     {{u"Data validation failure!", u"Error", kIconHand, 31, u"Verifying the data..."}}},
};

class ChipFaults : public UpdateFixture, public testing::WithParamInterface<ChipFaultCase> {};

TEST_P(ChipFaults, AreReportedAndLeaveEverythingOutsideTheAreaAsItWas) {
    fillOutsideArea(kSeed + 2);
    writeDeviceFile(kPicturePath, bootPictureFile(headerFor(kWidth, kHeight), kPixelBytes, kSeed));
    // Set after the filling, so the faults cannot strike the helper's own writes.
    hw::Board::instance().setFaults(GetParam().plan);
    const hw::Snapshot before = hw::Board::instance().snapshot();

    EXPECT_EQ(runUpdate(kPicturePath), GetParam().boxes);
    // The picture area itself is not compared, as a failed update may leave it partly written.
    EXPECT_EQ(changedOutsideArea(before), "");
    expectDriverRemoved();
    EXPECT_EQ(platform::StorageManager::partitionState(u"MSFlash", u"Part00")->mountRequests, 1);
}

TEST_F(UpdateWorkerTest, EnterAndEscDoNotEndTheDialogBeforeTheWorker) {
    writeDeviceFile(kPicturePath, bootPictureFile(headerFor(kWidth, kHeight), kPixelBytes, kSeed));
    // This fault gives two boxes, so the update still has work to show after the commands sent at
    // the first one.
    hw::Board::instance().setFaults(failingProgramOfSecondSector());
    const auto boxes = runUpdate(kPicturePath, [](HWND dialog) {
        // In a dialog Enter arrives as the command IDOK and Esc as IDCANCEL. `onBox` runs at every
        // box, so both are sent twice in this test.
        SendMessageW(dialog, WM_COMMAND, IDOK, 0);
        SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    // The second box still finds the dialog showing the worker's progress.
    EXPECT_EQ(boxes, kChipFaultCases[0].boxes);
    expectDriverRemoved();
}

INSTANTIATE_TEST_SUITE_P(Chip, ChipFaults, testing::ValuesIn(kChipFaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace updatetest

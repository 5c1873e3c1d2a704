/*
 * Checks that dismount and mount requests act on the partitions of the MSFlash store and leave
 * another store alone. Each table row sets up a list of stores, sends a dismount and then a mount,
 * and compares the result, the whole debug text and the partitions' state after each. The count of
 * open handles is taken before the first request and must be the same after both, so a handle kept
 * on a failing path shows.
 */
#include <gtest/gtest.h>

#include "platform/handles.h"
#include "quorvel_device.h"

namespace {

using platform::PartitionSetup;
using platform::StorageManager;
using platform::StoreSetup;

// Expected state after the dismount. The mount that follows must leave all listed partitions
// mounted, so it needs no field here.
struct PartitionAfter {
    const char16_t* store;
    const char16_t* partition;
    bool mountedAfterDismount;
    int dismountRequests;
};

struct StoreCase {
    const char* name;
    std::vector<StoreSetup> stores;
    BOOL dismountResult;
    std::string dismountLog;
    BOOL mountResult;
    std::string mountLog;
    std::vector<PartitionAfter> partitions;
};

void PrintTo(const StoreCase& row, std::ostream* out) { *out << row.name; }

const std::string kNoStore =
    "UnMountFlashDisk hStore is null!\r\nUninstall Flash Disk was fail!\r\n";
const std::string kMountFailed = "Install Flash Disk was failed!\r\n";

// A missing store or a store without partitions fails the dismount, but a partition that refuses
// does not: in the last row Part00 stays mounted, the request still returns 1, and Part01 gets its
// own dismount request.
const StoreCase kStoreCases[] = {
    {"OnePartition",
     StorageManager::defaultStores(),
     1,
     "",
     1,
     "",
     {{u"MSFlash", u"Part00", false, 1}}},
    {"NoStore", {}, 0, kNoStore, 0, kMountFailed, {}},
    {"OnlyAnotherStore",
     {StoreSetup{u"DSK1", {PartitionSetup{u"Part00", u"\\Storage Card"}}}},
     0,
     kNoStore,
     0,
     kMountFailed,
     {{u"DSK1", u"Part00", true, 0}}},
    {"StoreWithoutPartitions",
     {StoreSetup{u"MSFlash", {}}},
     0,
     "UnMountFlashDisk hSearch is null!\r\nUninstall Flash Disk was fail!\r\n",
     0,
     kMountFailed,
     {}},
    {"TwoPartitionsTheFirstRefusing",
     {StoreSetup{u"MSFlash",
                 {PartitionSetup{u"Part00", u"\\FlashDisk", true},
                  PartitionSetup{u"Part01", u"\\FlashDisk2"}}}},
     1,
     "",
     1,
     "",
     {{u"MSFlash", u"Part00", true, 1}, {u"MSFlash", u"Part01", false, 1}}},
};

class FlashDiskTest : public testsupport::QuorvelDeviceTest,
                      public testing::WithParamInterface<StoreCase> {};

TEST_P(FlashDiskTest, DismountThenMountOverTheStore) {
    const auto& row = GetParam();
    StorageManager::configure(row.stores);
    const auto handles = platform::openHandleCount();
    debugLog.clear();

    EXPECT_EQ(row.dismountResult, request(IOCTL_QRV_DISMOUNT));
    EXPECT_EQ(row.dismountLog, debugLog.text());
    for (const auto& p : row.partitions) {
        const auto state = StorageManager::partitionState(p.store, p.partition);
        ASSERT_TRUE(state.has_value());
        EXPECT_EQ(p.mountedAfterDismount, state->mounted);
        EXPECT_EQ(p.dismountRequests, state->dismountRequests);
    }
    EXPECT_EQ(handles, platform::openHandleCount()) << "every storage handle is closed";

    debugLog.clear();
    EXPECT_EQ(row.mountResult, request(IOCTL_QRV_MOUNT));
    EXPECT_EQ(row.mountLog, debugLog.text());
    for (const auto& p : row.partitions) {
        // Dereferenced without a check, because the loop after the dismount has already ended the
        // test for a partition that is not found.
        EXPECT_TRUE(StorageManager::partitionState(p.store, p.partition)->mounted);
    }
    EXPECT_EQ(handles, platform::openHandleCount());
    EXPECT_EQ(0u, board().counters().registerAccesses) << "the flash itself is not touched";
}

INSTANTIATE_TEST_SUITE_P(Stores, FlashDiskTest, testing::ValuesIn(kStoreCases),
                         [](const auto& info) { return std::string(info.param.name); });

class FlashDiskMountTest : public testsupport::QuorvelDeviceTest {};

TEST_F(FlashDiskMountTest, MountingMountedPartitionsStillSucceeds) {
    EXPECT_EQ(1, request(IOCTL_QRV_MOUNT));
    EXPECT_EQ(1, request(IOCTL_QRV_MOUNT));
    const auto state = StorageManager::partitionState(u"MSFlash", u"Part00");
    EXPECT_TRUE(state->mounted);
    // The second request reaches the partition although it is mounted already, so the driver does
    // not skip it and still reports success.
    EXPECT_EQ(2, state->mountRequests);
    EXPECT_EQ("", debugLog.text());
}

}  // namespace

/*
 * Drives the store and partition calls as a device program would, and compares them with what
 * StorageManager reports about mounting and folders. Configuration and mount state are
 * process-wide, so the fixture sets the default stores before and after each test. It also
 * compares open handle counts, which makes every test responsible for closing each store,
 * partition and search handle it gets.
 */
#include <gtest/gtest.h>
#include <storemgr.h>
#include <windows.h>

#include "platform/handles.h"
#include "platform/storage_manager.h"

namespace {

using platform::PartitionSetup;
using platform::StorageManager;
using platform::StoreSetup;

class StorageManagerTest : public testing::Test {
  protected:
    void SetUp() override {
        StorageManager::configure(StorageManager::defaultStores());
        handlesBefore_ = platform::openHandleCount();
    }
    // The count is compared before the stores are configured again, so it reflects only what the
    // test itself left open.
    void TearDown() override {
        EXPECT_EQ(handlesBefore_, platform::openHandleCount());
        StorageManager::configure(StorageManager::defaultStores());
    }

    // The caller of FindFirstPartition must fill in cbSize first; a record with another size is
    // refused, as WrongRecordsAndHandlesAreRefused shows.
    static PARTINFO emptyInfo() {
        PARTINFO info{};
        info.cbSize = sizeof info;
        return info;
    }

    // The partitions of a store as the search lists them.
    static std::vector<std::u16string> listPartitions(LPCWSTR storeName) {
        std::vector<std::u16string> names;
        HANDLE store = OpenStore(storeName);
        EXPECT_NE(INVALID_HANDLE_VALUE, store);
        PARTINFO info = emptyInfo();
        HANDLE search = FindFirstPartition(store, &info);
        if (search != INVALID_HANDLE_VALUE) {
            // FindFirstPartition has already filled `info` with the first partition, hence the
            // loop that takes the name before it asks for the next. A store without partitions
            // gives no search handle and an empty list.
            do {
                names.emplace_back(info.szPartitionName);
            } while (FindNextPartition(search, &info));
            // Read before FindClosePartition, as a later call may replace the last error.
            EXPECT_EQ(static_cast<DWORD>(ERROR_NO_MORE_ITEMS), GetLastError());
            EXPECT_TRUE(FindClosePartition(search));
        }
        EXPECT_TRUE(CloseHandle(store));
        return names;
    }

    // Opens the partition, runs `action` on it and closes both handles again, whatever the result.
    // Callers read GetLastError() only after this returns, so the refusal test also relies on the
    // two successful closes leaving the error of `action` in place.
    static BOOL withPartition(LPCWSTR storeName, LPCWSTR partitionName, BOOL (*action)(HANDLE)) {
        HANDLE store = OpenStore(storeName);
        HANDLE partition = OpenPartition(store, partitionName);
        EXPECT_NE(INVALID_HANDLE_VALUE, partition);
        const BOOL result = action(partition);
        CloseHandle(partition);
        CloseHandle(store);
        return result;
    }

  private:
    std::size_t handlesBefore_ = 0;
};

TEST_F(StorageManagerTest, DefaultDeviceHasTheFlashStoreWithOneMountedPartition) {
    HANDLE store = OpenStore(u"msflash");
    ASSERT_NE(INVALID_HANDLE_VALUE, store);
    PARTINFO info = emptyInfo();
    HANDLE search = FindFirstPartition(store, &info);
    ASSERT_NE(INVALID_HANDLE_VALUE, search);
    // emptyInfo() set this from sizeof, so the check pins the layout of PARTINFO to 296 bytes as
    // well as showing that the search left the field alone.
    EXPECT_EQ(296u, info.cbSize);
    EXPECT_EQ(std::u16string(u"Part00"), info.szPartitionName);
    EXPECT_EQ(std::u16string(u"\\FlashDisk"), info.szVolumeName);
    EXPECT_FALSE(FindNextPartition(search, &info));
    EXPECT_EQ(static_cast<DWORD>(ERROR_NO_MORE_ITEMS), GetLastError());
    FindClosePartition(search);
    CloseHandle(store);

    const auto state = StorageManager::partitionState(u"MSFlash", u"Part00");
    ASSERT_TRUE(state.has_value());
    EXPECT_TRUE(state->mounted);
    // Folder names match in any case and are given without the leading backslash that the volume
    // name has.
    EXPECT_TRUE(StorageManager::folderReachable(u"flashdisk"));
}

TEST_F(StorageManagerTest, DismountAndMountSwitchThePartitionAndItsFolder) {
    EXPECT_TRUE(withPartition(u"MSFlash", u"Part00", DismountPartition));
    EXPECT_FALSE(StorageManager::partitionState(u"MSFlash", u"Part00")->mounted);
    EXPECT_FALSE(StorageManager::folderReachable(u"FlashDisk"));
    // No partition is mounted at Windows, so dismounting one does not affect it.
    EXPECT_TRUE(StorageManager::folderReachable(u"Windows"));

    EXPECT_TRUE(withPartition(u"MSFlash", u"part00", MountPartition));
    // Mounting what is already mounted succeeds and is counted too. The counters below record
    // requests, not changes of state: two mounts against one dismount.
    EXPECT_TRUE(withPartition(u"MSFlash", u"Part00", MountPartition));
    const auto state = StorageManager::partitionState(u"MSFlash", u"Part00");
    EXPECT_TRUE(state->mounted);
    EXPECT_EQ(1, state->dismountRequests);
    EXPECT_EQ(2, state->mountRequests);
    EXPECT_TRUE(StorageManager::folderReachable(u"FlashDisk"));
}

TEST_F(StorageManagerTest, APartitionThatRefusesStaysMountedAndTheOthersGo) {
    // The third field of the first partition makes it refuse to be dismounted; the second leaves
    // it at its default and lets go.
    StorageManager::configure({StoreSetup{
        u"MSFlash",
        {PartitionSetup{u"Part00", u"\\FlashDisk", true}, PartitionSetup{u"Part01", u"\\Data"}}}});
    EXPECT_EQ((std::vector<std::u16string>{u"Part00", u"Part01"}), listPartitions(u"MSFlash"));

    EXPECT_FALSE(withPartition(u"MSFlash", u"Part00", DismountPartition));
    EXPECT_EQ(static_cast<DWORD>(ERROR_BUSY), GetLastError());
    EXPECT_TRUE(withPartition(u"MSFlash", u"Part01", DismountPartition));

    const auto first = StorageManager::partitionState(u"MSFlash", u"Part00");
    const auto second = StorageManager::partitionState(u"MSFlash", u"Part01");
    EXPECT_TRUE(first->mounted);
    // The refused request is counted although the partition stayed mounted.
    EXPECT_EQ(1, first->dismountRequests);
    EXPECT_FALSE(second->mounted);
    EXPECT_TRUE(StorageManager::folderReachable(u"FlashDisk"));
    EXPECT_FALSE(StorageManager::folderReachable(u"Data"));
}

TEST_F(StorageManagerTest, MissingStoresAndPartitionsAreReported) {
    // The new list replaces the old one as a whole, so MSFlash no longer exists from here on.
    StorageManager::configure({StoreSetup{u"Empty", {}}});
    EXPECT_EQ(INVALID_HANDLE_VALUE, OpenStore(u"MSFlash"));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
    EXPECT_EQ(INVALID_HANDLE_VALUE, OpenStore(nullptr));
    EXPECT_EQ(std::nullopt, StorageManager::partitionState(u"MSFlash", u"Part00"));
    // With no partition claiming that folder, it counts as an ordinary one and is reachable.
    EXPECT_TRUE(StorageManager::folderReachable(u"FlashDisk"));

    HANDLE store = OpenStore(u"Empty");
    ASSERT_NE(INVALID_HANDLE_VALUE, store);
    PARTINFO info = emptyInfo();
    // An empty store fails at the first find with the same error that ends a normal search, and
    // there is no search handle to close.
    EXPECT_EQ(INVALID_HANDLE_VALUE, FindFirstPartition(store, &info));
    EXPECT_EQ(static_cast<DWORD>(ERROR_NO_MORE_ITEMS), GetLastError());
    EXPECT_EQ(INVALID_HANDLE_VALUE, OpenPartition(store, u"Part00"));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
    CloseHandle(store);
}

TEST_F(StorageManagerTest, WrongRecordsAndHandlesAreRefused) {
    HANDLE store = OpenStore(u"MSFlash");
    PARTINFO info = emptyInfo();
    // Four bytes short of the 296 expected. The size has to match before the search begins.
    info.cbSize = 292;
    EXPECT_EQ(INVALID_HANDLE_VALUE, FindFirstPartition(store, &info));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
    EXPECT_EQ(INVALID_HANDLE_VALUE, FindFirstPartition(store, nullptr));

    info = emptyInfo();
    HANDLE search = FindFirstPartition(store, &info);
    ASSERT_NE(INVALID_HANDLE_VALUE, search);
    // From here each call is given a handle of the wrong kind, a search for a store or a store for
    // a search or partition. The handles must come through unharmed, since both are closed
    // normally at the end.
    EXPECT_EQ(INVALID_HANDLE_VALUE, FindFirstPartition(search, &info));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
    EXPECT_FALSE(FindNextPartition(store, &info));
    EXPECT_FALSE(FindClosePartition(store));
    EXPECT_FALSE(DismountPartition(store));
    EXPECT_EQ(INVALID_HANDLE_VALUE, OpenPartition(search, u"Part00"));
    // The dismount attempted through the store handle did not reach the partition.
    EXPECT_TRUE(StorageManager::partitionState(u"MSFlash", u"Part00")->mounted);
    FindClosePartition(search);
    CloseHandle(store);
}

TEST_F(StorageManagerTest, HandlesOpenedBeforeAReconfigurationKeepTheirStore) {
    HANDLE store = OpenStore(u"MSFlash");
    // Removes every store while one is still open. The handle goes on listing its old partitions,
    // but the last line shows that the name can no longer be opened.
    StorageManager::configure({});
    PARTINFO info = emptyInfo();
    HANDLE search = FindFirstPartition(store, &info);
    ASSERT_NE(INVALID_HANDLE_VALUE, search);
    EXPECT_EQ(std::u16string(u"Part00"), info.szPartitionName);
    FindClosePartition(search);
    CloseHandle(store);
    EXPECT_EQ(INVALID_HANDLE_VALUE, OpenStore(u"MSFlash"));
}

}  // namespace

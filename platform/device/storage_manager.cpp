// The storage manager stand-in: stores with named partitions, each mounted at a root folder.
// Mounting and dismounting only switch whether the partition's folder is reachable through the
// file functions (the device folder is told after every change); no file system is run and no
// partition data is kept. A partition set up to
// refuse dismounting answers FALSE with ERROR_BUSY, as a partition with files in use does.
// The store "MSFlash" is the one the system's own flash driver serves from the board's NAND chip
// through the SLC controller: the board is told whenever a partition of it is mounted or none is,
// so that its protocol checker knows when the controller's clock must stay on.
#include <memory>
#include <mutex>

#include "platform/board.h"
#include "platform/device_folder.h"
#include "platform/handles.h"
#include "platform/storage_manager.h"
#include "storemgr.h"
#include "windows.h"

namespace platform {
namespace {

struct Partition {
    PartitionSetup setup;
    PartitionState state{true, 0, 0};
};

struct Store {
    std::u16string name;
    std::vector<std::shared_ptr<Partition>> partitions;
};

struct Storage {
    std::mutex mutex;
    std::vector<std::shared_ptr<Store>> stores;
};

std::vector<std::shared_ptr<Store>> build(std::vector<StoreSetup> setups) {
    std::vector<std::shared_ptr<Store>> stores;
    for (auto& setup : setups) {
        auto store = std::make_shared<Store>();
        store->name = std::move(setup.name);
        for (auto& partition : setup.partitions)
            store->partitions.push_back(
                std::make_shared<Partition>(Partition{std::move(partition), {true, 0, 0}}));
        stores.push_back(std::move(store));
    }
    return stores;
}

Storage& storage() {
    static Storage instance{{}, build(StorageManager::defaultStores())};
    return instance;
}

bool sameName(std::u16string_view a, std::u16string_view b) {
    return _wcsicmp(std::u16string(a).c_str(), std::u16string(b).c_str()) == 0;
}

std::u16string_view rootFolderName(const Partition& partition) {
    std::u16string_view folder = partition.setup.mountFolder;
    while (!folder.empty() && folder.front() == u'\\') folder.remove_prefix(1);
    return folder;
}

// Whether the root folder `folderName` can be reached: some partition mounted there is mounted,
// or none is mounted there at all.
bool folderReachableLocked(std::u16string_view folderName) {
    bool claimed = false;
    for (const auto& store : storage().stores) {
        for (const auto& partition : store->partitions) {
            if (!sameName(rootFolderName(*partition), folderName)) continue;
            if (partition->state.mounted) return true;
            claimed = true;
        }
    }
    return !claimed;
}

constexpr std::u16string_view kNandStore = u"MSFlash";

// Tells the device folder which root folders are dismounted, and the board whether a partition
// of the NAND store is mounted.
void publishMountStateLocked() {
    std::vector<std::u16string> dismounted;
    bool nandMounted = false;
    for (const auto& store : storage().stores)
        for (const auto& partition : store->partitions) {
            const std::u16string_view folder = rootFolderName(*partition);
            if (!folderReachableLocked(folder)) dismounted.emplace_back(folder);
            if (sameName(store->name, kNandStore) && partition->state.mounted) nandMounted = true;
        }
    DeviceFolder::setDismountedFolders(std::move(dismounted));
    hw::Board::instance().setFlashDiskMounted(nandMounted);
}

std::shared_ptr<Store> findStoreLocked(std::u16string_view name) {
    for (const auto& store : storage().stores)
        if (sameName(store->name, name)) return store;
    return nullptr;
}

struct StoreHandle : KernelObject {
    explicit StoreHandle(std::shared_ptr<Store> s) : store(std::move(s)) {}
    std::shared_ptr<Store> store;
};

struct SearchHandle : KernelObject {
    explicit SearchHandle(std::shared_ptr<Store> s) : store(std::move(s)) {}
    std::shared_ptr<Store> store;
    std::size_t next = 0;
};

struct PartitionHandle : KernelObject {
    explicit PartitionHandle(std::shared_ptr<Partition> p) : partition(std::move(p)) {}
    std::shared_ptr<Partition> partition;
};

void copyName(WCHAR* to, std::size_t capacity, std::u16string_view from) {
    const std::size_t length = std::min(from.size(), capacity - 1);
    from.copy(to, length);
    to[length] = 0;
}

void describe(const Partition& partition, PARTINFO& info) {
    info = PARTINFO{};
    info.cbSize = sizeof(PARTINFO);
    copyName(info.szPartitionName, PARTITIONNAMESIZE, partition.setup.name);
    copyName(info.szFileSys, FILESYSNAMESIZE, u"FATFS");
    copyName(info.szVolumeName, VOLUMENAMESIZE, partition.setup.mountFolder);
}

bool validInfo(const PARTINFO* info) {
    if (info != nullptr && info->cbSize == sizeof(PARTINFO)) return true;
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
}

// Fills `info` with the search's next partition; false when there is none.
bool nextPartition(SearchHandle& search, PARTINFO& info) {
    std::lock_guard lock(storage().mutex);
    if (search.next >= search.store->partitions.size()) {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return false;
    }
    describe(*search.store->partitions[search.next++], info);
    return true;
}

BOOL changeMount(HANDLE handle, bool mount) {
    auto partition = objectAs<PartitionHandle>(handle);
    if (!partition) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard lock(storage().mutex);
    auto& target = *partition->partition;
    if (mount) {
        ++target.state.mountRequests;
        target.state.mounted = true;
        publishMountStateLocked();
        return TRUE;
    }
    ++target.state.dismountRequests;
    if (target.setup.refusesDismount) {
        SetLastError(ERROR_BUSY);
        return FALSE;
    }
    target.state.mounted = false;
    publishMountStateLocked();
    return TRUE;
}

}  // namespace

std::vector<StoreSetup> StorageManager::defaultStores() {
    return {StoreSetup{u"MSFlash", {PartitionSetup{u"Part00", u"\\FlashDisk", false}}}};
}

void StorageManager::configure(std::vector<StoreSetup> stores) {
    auto built = build(std::move(stores));
    std::lock_guard lock(storage().mutex);
    storage().stores = std::move(built);
    publishMountStateLocked();
}

std::optional<PartitionState> StorageManager::partitionState(std::u16string_view store,
                                                             std::u16string_view partition) {
    std::lock_guard lock(storage().mutex);
    const auto found = findStoreLocked(store);
    if (!found) return std::nullopt;
    for (const auto& candidate : found->partitions)
        if (sameName(candidate->setup.name, partition)) return candidate->state;
    return std::nullopt;
}

bool StorageManager::folderReachable(std::u16string_view folderName) {
    std::lock_guard lock(storage().mutex);
    return folderReachableLocked(folderName);
}

}  // namespace platform

extern "C" HANDLE OpenStore(LPCWSTR storeName) {
    if (storeName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::shared_ptr<platform::Store> store;
    {
        std::lock_guard lock(platform::storage().mutex);
        store = platform::findStoreLocked(storeName);
    }
    if (!store) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    return platform::openHandle(std::make_shared<platform::StoreHandle>(std::move(store)));
}

extern "C" HANDLE FindFirstPartition(HANDLE store, PPARTINFO info) {
    auto opened = platform::objectAs<platform::StoreHandle>(store);
    if (!opened) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_HANDLE_VALUE;
    }
    if (!platform::validInfo(info)) return INVALID_HANDLE_VALUE;
    auto search = std::make_shared<platform::SearchHandle>(opened->store);
    if (!platform::nextPartition(*search, *info)) return INVALID_HANDLE_VALUE;
    return platform::openHandle(std::move(search));
}

extern "C" BOOL FindNextPartition(HANDLE search, PPARTINFO info) {
    auto opened = platform::objectAs<platform::SearchHandle>(search);
    if (!opened) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return platform::validInfo(info) && platform::nextPartition(*opened, *info);
}

extern "C" BOOL FindClosePartition(HANDLE search) {
    if (!platform::objectAs<platform::SearchHandle>(search)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return platform::closeHandle(search);
}

extern "C" HANDLE OpenPartition(HANDLE store, LPCWSTR partitionName) {
    auto opened = platform::objectAs<platform::StoreHandle>(store);
    if (!opened || partitionName == nullptr) {
        SetLastError(opened ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return INVALID_HANDLE_VALUE;
    }
    std::shared_ptr<platform::Partition> partition;
    {
        std::lock_guard lock(platform::storage().mutex);
        for (const auto& candidate : opened->store->partitions)
            if (platform::sameName(candidate->setup.name, partitionName)) partition = candidate;
    }
    if (!partition) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    return platform::openHandle(std::make_shared<platform::PartitionHandle>(std::move(partition)));
}

extern "C" BOOL DismountPartition(HANDLE partition) {
    return platform::changeMount(partition, false);
}

extern "C" BOOL MountPartition(HANDLE partition) { return platform::changeMount(partition, true); }

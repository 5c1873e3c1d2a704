// Host-side set-up of the emulated storage manager. By default the device has the flash store
// "MSFlash" with one partition "Part00" mounted at "\FlashDisk"; tests and the emulator can give
// it other stores and partitions (none, several, one that refuses to dismount) and read back
// each partition's state.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../ce_types.h"

namespace platform {

struct PartitionSetup {
    std::u16string name;
    std::u16string mountFolder;  // e.g. u"\\FlashDisk"
    bool refusesDismount = false;
};

struct StoreSetup {
    std::u16string name;
    std::vector<PartitionSetup> partitions;
};

struct PartitionState {
    bool mounted;
    int dismountRequests;
    int mountRequests;
};

class CE_EXPORT StorageManager {
  public:
    static std::vector<StoreSetup> defaultStores();
    // Replaces the stores; every partition starts mounted with no requests counted. Handles
    // opened before keep referring to the stores they were opened on.
    static void configure(std::vector<StoreSetup> stores);
    static std::optional<PartitionState> partitionState(std::u16string_view store,
                                                        std::u16string_view partition);
    // False while the partition mounted at the root folder `folderName` (e.g. u"FlashDisk") is
    // dismounted; true for a folder no partition is mounted at.
    static bool folderReachable(std::u16string_view folderName);
};

}  // namespace platform

// One tindral at a time on a device folder: a lock on the folder's nand.bin, exclusive for a
// run that may write the device, shared for those that only read it (nand info, export, boot,
// and runs on a snapshot). The lock is an open-file-description lock, which belongs to this
// lock's own descriptor: other descriptors of nand.bin (the chip's image store) may be opened
// and closed without losing it, and it goes away with the process however that ends.
//
// Open-file-description locks do not tell who holds them, so the holder also keeps a classic
// record lock on a byte far past the image's end, which a refused process asks for the
// holder's process id.
#pragma once

#include <filesystem>

namespace emulator {

enum class DeviceAccess { exclusive, shared };

class DeviceLock {
  public:
    // Locks the regular file `image` (never following a symbolic link). Throws
    // DeviceSetupError when the file cannot be opened or another process holds a lock that
    // conflicts (the message names the folder and the holder's process id).
    DeviceLock(const std::filesystem::path& image, DeviceAccess access);
    ~DeviceLock();
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;

  private:
    int fd_;
};

}  // namespace emulator

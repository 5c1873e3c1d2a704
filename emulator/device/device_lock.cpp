/*
 * Takes and releases the lock that keeps two processes from using one NAND image in conflicting
 * ways. The constructor opens the image and locks its first byte, then marks a second, distant
 * byte through a classic lock that carries its process id. A refused constructor probes that
 * second byte to name the holder in its error.
 */
#include "device/device_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "device/device_folder_setup.h"

namespace emulator {
namespace {

// The byte the classic lock that names the holder covers, far past any image.
constexpr off_t kHolderByte = off_t{1} << 50;

struct flock byteRange(short type, off_t start) {
    // Zeroed because open-file-description locks require l_pid to be 0.
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = start;
    range.l_len = 1;
    return range;
}

// Finds no name when the holder has not marked the byte yet or has closed another descriptor of
// the image, which drops a process's classic locks.
std::string holderOf(int fd, short type) {
    struct flock probe = byteRange(type, kHolderByte);
    if (fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK && probe.l_pid > 0)
        return "process " + std::to_string(probe.l_pid);
    return "a process that does not say which";
}

}  // namespace

DeviceLock::DeviceLock(const std::filesystem::path& image, DeviceAccess access) {
    const bool exclusive = access == DeviceAccess::exclusive;
    fd_ = open(image.c_str(), (exclusive ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_CLOEXEC);
    if (fd_ < 0)
        throw DeviceSetupError("cannot open the NAND image " + image.string() + ": " +
                               std::strerror(errno));
    const short type = exclusive ? F_WRLCK : F_RDLCK;
    struct flock range = byteRange(type, 0);
    if (fcntl(fd_, F_OFD_SETLK, &range) != 0) {
        // Saved first, since the probe and close() may change errno.
        const int error = errno;
        const std::string holder = holderOf(fd_, type);
        // The destructor does not run for a constructor that throws.
        close(fd_);
        if (error == EAGAIN || error == EACCES)
            throw DeviceSetupError("the device folder " + image.parent_path().string() +
                                   " is in use by another tindral (" + holder + ")");
        throw DeviceSetupError("cannot lock the NAND image " + image.string() + ": " +
                               std::strerror(error));
    }
    struct flock holder = byteRange(type, kHolderByte);
    fcntl(fd_, F_SETLK, &holder);  // only names us to a refused process; exclusion is above
}

// A forked child shares the open file description, so the lock lasts until its copy is closed too.
DeviceLock::~DeviceLock() { close(fd_); }

}  // namespace emulator

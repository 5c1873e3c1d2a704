// The raw image file store: page n is bytes n * 2112 to n * 2112 + 2111 of the file, data then
// spare. Reads and writes go straight to the file with pread and pwrite (no caching here), so the
// file always shows what the chip holds; nothing is synced to disk. A read-only image is opened
// O_RDONLY, so not even a bug of the chip model can change it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/nand_store.h"

namespace platform::hw {
namespace {

// Reads errno, so it has to run before any other call that may change it; the constructor, for
// one, builds its message before it closes the file.
std::string systemError(const std::string& what, const std::string& path) {
    return "NAND image " + path + ": " + what + ": " + std::strerror(errno);
}

// pwrite may take fewer bytes than offered, so the loop moves on by what was taken: if 1000 of
// 2112 bytes go out, the next pass offers 1112 bytes at offset + 1000. A signal (EINTR) repeats
// the call; a return of 0 counts as an error, which keeps the loop from spinning.
void writeAll(int fd, const BYTE* bytes, std::size_t size, off_t offset, const std::string& path) {
    while (size > 0) {
        const ssize_t done = pwrite(fd, bytes, size, offset);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) throw ImageError(systemError("cannot write", path));
        bytes += done;
        size -= static_cast<std::size_t>(done);
        offset += done;
    }
}

void fillErased(int fd, std::size_t pages, const std::string& path) {
    const std::vector<BYTE> chunk(kRawPageBytes * kPagesPerBlock, 0xFF);
    for (std::size_t page = 0; page < pages; page += kPagesPerBlock) {
        // The last chunk is shorter when the pages do not fill whole blocks: one and a half blocks
        // get a full chunk, then half of one.
        const std::size_t count = std::min(kPagesPerBlock, pages - page);
        writeAll(fd, chunk.data(), count * kRawPageBytes, static_cast<off_t>(page * kRawPageBytes),
                 path);
    }
}

int createErased(const std::string& path, std::size_t pages) {
    // O_EXCL makes the creation fail if a file has appeared at the path in the meantime, so its
    // contents are not overwritten with 0xFF.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) throw ImageError(systemError("cannot create", path));
    try {
        fillErased(fd, pages, path);
    } catch (const ImageError&) {
        // A half-filled file left behind would fail the constructor's size check at the next open,
        // so it is removed.
        close(fd);
        unlink(path.c_str());
        throw;
    }
    return fd;
}

}  // namespace

ImageStore::ImageStore(const std::string& path, std::size_t pages, ImageAccess access)
    : path_(path),
      pages_(pages),
      access_(access),
      fd_(open(path.c_str(), (access == ImageAccess::ReadOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC)) {
    // A missing file is created when opened for writing; a missing read-only image stays an error,
    // and so does any other failure to open.
    if (fd_ < 0 && errno == ENOENT && access == ImageAccess::ReadWrite) {
        fd_ = createErased(path, pages);
    }
    if (fd_ < 0) throw ImageError(systemError("cannot open", path));
    struct stat info {};
    const std::size_t expected = pages * kRawPageBytes;
    std::string problem;
    if (fstat(fd_, &info) != 0) {
        problem = systemError("cannot examine", path);
    } else if (!S_ISREG(info.st_mode)) {
        problem = "NAND image " + path + " is not a regular file";
    } else if (static_cast<std::size_t>(info.st_size) != expected) {
        problem = "NAND image " + path + " is " + std::to_string(info.st_size) +
                  " bytes; the chip needs " + std::to_string(expected) + " bytes (" +
                  std::to_string(pages) + " pages of 2112 bytes)";
    }
    // The destructor does not run for a constructor that throws, so the descriptor is closed here.
    if (!problem.empty()) {
        close(fd_);
        throw ImageError(problem);
    }
}

ImageStore::~ImageStore() { close(fd_); }

std::size_t ImageStore::pageCount() const { return pages_; }

RawPage ImageStore::read(std::size_t page) const {
    if (page >= pages_) throw std::out_of_range("page " + std::to_string(page) + " beyond image");
    RawPage bytes;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = pread(fd_, bytes.data() + done, bytes.size() - done,
                                  static_cast<off_t>(page * kRawPageBytes + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw ImageError(systemError("cannot read", path_));
        // End of file here means the image shrank after the constructor checked its size; pread
        // sets no errno for it, hence the separate message.
        if (got == 0) throw ImageError("NAND image " + path_ + ": cannot read: it was cut short");
        done += static_cast<std::size_t>(got);
    }
    return bytes;
}

void ImageStore::refuseIfReadOnly(const char* what) const {
    if (access_ == ImageAccess::ReadOnly) {
        throw ImageError("NAND image " + path_ + ": cannot " + what + ": it is open read-only");
    }
}

void ImageStore::write(std::size_t page, const RawPage& bytes) {
    // pwrite past the end would lengthen the file, and the next open would then reject its size.
    if (page >= pages_) throw std::out_of_range("page " + std::to_string(page) + " beyond image");
    refuseIfReadOnly("write");
    writeAll(fd_, bytes.data(), bytes.size(), static_cast<off_t>(page * kRawPageBytes), path_);
}

void ImageStore::eraseBlock(std::size_t block) {
    // The whole block must lie within the image; a last block that is only partly there is
    // refused.
    if ((block + 1) * kPagesPerBlock > pages_) {
        throw std::out_of_range("block " + std::to_string(block) + " beyond image");
    }
    refuseIfReadOnly("erase");
    const std::vector<BYTE> erased(kRawPageBytes * kPagesPerBlock, 0xFF);
    writeAll(fd_, erased.data(), erased.size(),
             static_cast<off_t>(block * kPagesPerBlock * kRawPageBytes), path_);
}

}  // namespace platform::hw

// The copy-on-write page store: written and erased pages are kept in memory over an untouched
// base, and can be saved to and loaded from a delta file.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/nand_store.h"

namespace platform::hw {
namespace {

constexpr char kDeltaMagic[8] = {'N', 'A', 'N', 'D', 'D', 'L', 'T', '1'};
constexpr std::size_t kHeaderBytes = sizeof kDeltaMagic + 8 + 8;
constexpr std::size_t kEntryBytes = 8 + kRawPageBytes;

void putNumber(std::vector<char>& out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

std::uint64_t takeNumber(const char* in) {
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value |= std::uint64_t{static_cast<unsigned char>(in[i])} << (8 * i);
    return value;
}

std::string deltaError(const std::string& path, const std::string& problem) {
    return "NAND delta " + path + ": " + problem;
}

std::string systemCause(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

std::vector<char> readWholeFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw ImageError(deltaError(path, systemCause("cannot open")));
    std::vector<char> bytes;
    char chunk[64 * 1024];
    for (;;) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const std::string cause = systemCause("cannot read");
            close(fd);
            throw ImageError(deltaError(path, cause));
        }
        if (got == 0) break;
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    close(fd);
    return bytes;
}

// Writes `bytes` to a new file at `path`; false with errno set when that fails.
bool writeNewFile(const std::string& path, const std::vector<char>& bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            const int cause = errno;
            close(fd);
            errno = cause;
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return close(fd) == 0;
}

}  // namespace

OverlayStore::OverlayStore(std::unique_ptr<PageStore> base) : base_(std::move(base)) {
    if (!base_) throw std::invalid_argument("an overlay needs a base store");
}

std::size_t OverlayStore::pageCount() const { return base_->pageCount(); }

RawPage OverlayStore::read(std::size_t page) const {
    const auto found = held_.find(page);
    return found != held_.end() ? found->second : base_->read(page);
}

void OverlayStore::write(std::size_t page, const RawPage& bytes) {
    if (page >= pageCount()) {
        throw std::out_of_range("page " + std::to_string(page) + " beyond the overlay");
    }
    held_[page] = bytes;
}

void OverlayStore::eraseBlock(std::size_t block) {
    const std::size_t first = block * kPagesPerBlock;
    if (first + kPagesPerBlock > pageCount()) {
        throw std::out_of_range("erase of block " + std::to_string(block) + " beyond the overlay");
    }
    for (std::size_t page = first; page < first + kPagesPerBlock; ++page) {
        held_[page] = erasedPage();
    }
}

std::vector<std::size_t> OverlayStore::writtenPages() const {
    std::vector<std::size_t> pages;
    pages.reserve(held_.size());
    for (const auto& entry : held_) pages.push_back(entry.first);
    return pages;
}

// Written beside the target and renamed over it, so a failure half-way leaves the previous delta.
void OverlayStore::saveDelta(const std::string& path) const {
    std::vector<char> bytes(kDeltaMagic, kDeltaMagic + sizeof kDeltaMagic);
    bytes.reserve(kHeaderBytes + held_.size() * kEntryBytes);
    putNumber(bytes, pageCount());
    putNumber(bytes, held_.size());
    for (const auto& [page, raw] : held_) {
        putNumber(bytes, page);
        bytes.insert(bytes.end(), raw.begin(), raw.end());
    }
    const std::string partial = path + ".partial";
    if (!writeNewFile(partial, bytes) || rename(partial.c_str(), path.c_str()) != 0) {
        const std::string cause = systemCause("cannot write");
        unlink(partial.c_str());
        throw ImageError(deltaError(path, cause));
    }
}

void OverlayStore::loadDelta(const std::string& path) {
    const std::vector<char> bytes = readWholeFile(path);
    if (bytes.size() < kHeaderBytes ||
        std::memcmp(bytes.data(), kDeltaMagic, sizeof kDeltaMagic) != 0) {
        throw ImageError(deltaError(path, "not a NAND delta file"));
    }
    const std::uint64_t pages = takeNumber(bytes.data() + 8);
    const std::uint64_t count = takeNumber(bytes.data() + 16);
    if (pages != pageCount()) {
        throw ImageError(deltaError(path, "saved over " + std::to_string(pages) +
                                              " pages; this image has " +
                                              std::to_string(pageCount())));
    }
    if (count > pages || bytes.size() != kHeaderBytes + count * kEntryBytes) {
        throw ImageError(deltaError(path, "is " + std::to_string(bytes.size()) +
                                              " bytes, which does not fit its " +
                                              std::to_string(count) + " pages"));
    }
    std::map<std::size_t, RawPage> loaded;
    const char* entry = bytes.data() + kHeaderBytes;
    for (std::uint64_t i = 0; i < count; ++i, entry += kEntryBytes) {
        const std::uint64_t page = takeNumber(entry);
        if (page >= pages || (!loaded.empty() && page <= loaded.rbegin()->first)) {
            throw ImageError(deltaError(
                path, "page number " + std::to_string(page) + " out of range or out of order"));
        }
        RawPage raw;
        std::memcpy(raw.data(), entry + 8, kRawPageBytes);
        loaded.emplace_hint(loaded.end(), page, raw);
    }
    held_ = std::move(loaded);
}

}  // namespace platform::hw

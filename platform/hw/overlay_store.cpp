// The copy-on-write page store: erased blocks and written pages are kept in memory over an
// untouched base, and can be saved to and loaded from a delta file.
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

// The last byte of the magic is the format's version; a delta of another version is refused by
// name rather than misread.
constexpr char kDeltaMagic[8] = {'N', 'A', 'N', 'D', 'D', 'L', 'T', '2'};
// The seven letters before the version digit, compared on their own so that loadDelta can tell a
// foreign file from a delta of another version.
constexpr std::size_t kMagicNameBytes = sizeof kDeltaMagic - 1;
// The magic and three 8-byte numbers (pages of the image, erased blocks, written pages): 8 + 24 =
// 32 bytes, so the first entry starts at offset 32.
constexpr std::size_t kHeaderBytes = sizeof kDeltaMagic + 8 + 8 + 8;
constexpr std::size_t kBlockEntryBytes = 8;
constexpr std::size_t kPageEntryBytes = 8 + kRawPageBytes;

// Least significant byte first whatever the host's byte order: 0x0102 goes out as 02, 01 and six
// zero bytes.
void putNumber(std::vector<char>& out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

// Reads eight bytes unchecked, so the caller must have made sure that they are there. The cast to
// unsigned char keeps a byte such as 0x80 from being sign-extended over the higher bytes where
// char is signed.
std::uint64_t takeNumber(const char* in) {
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value |= std::uint64_t{static_cast<unsigned char>(in[i])} << (8 * i);
    return value;
}

std::string deltaError(const std::string& path, const std::string& problem) {
    return "NAND delta " + path + ": " + problem;
}

// Reads errno, so it has to run before a call such as close or unlink can overwrite it.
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
        // A signal arrived before any byte was read; nothing is lost by asking again.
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
        // A write may take fewer bytes than it was offered, so each round goes on from `done`.
        const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            // The caller builds its message from errno, which close could change.
            const int cause = errno;
            close(fd);
            errno = cause;
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    // Some write errors are reported only on closing, so a failed close counts as a failed write.
    return close(fd) == 0;
}

}  // namespace

// Each initialiser uses the one before it, so the class must declare base_, pages_ and erased_ in
// this order. A null base throws before its page count is asked for.
OverlayStore::OverlayStore(std::unique_ptr<PageStore> base)
    : base_(base ? std::move(base) : throw std::invalid_argument("an overlay needs a base store")),
      pages_(base_->pageCount()),
      erased_(pages_ / kPagesPerBlock) {}

std::size_t OverlayStore::pageCount() const { return pages_; }

// The order of the look-ups matters: a page written after its block was erased has both a copy and
// the erased flag, and the copy is the newer. A page with neither, or one out of range, is left to
// the base.
RawPage OverlayStore::read(std::size_t page) const {
    const auto found = programmed_.find(page);
    if (found != programmed_.end()) return found->second;
    if (page < pages_ && erased_[page / kPagesPerBlock]) return erasedPage();
    return base_->read(page);
}

// Bytes of 0xFF written into a block erased through the overlay are what it already reads, so
// they need no copy.
void OverlayStore::write(std::size_t page, const RawPage& bytes) {
    if (page >= pages_) {
        throw std::out_of_range("page " + std::to_string(page) + " beyond the overlay");
    }
    // Only an erased block allows the shortcut: elsewhere a page without a copy reads from the
    // base, which may hold other bytes.
    if (erased_[page / kPagesPerBlock] && bytes == erasedPage()) {
        // An earlier write since the erase may have left a copy, which read would still prefer.
        programmed_.erase(page);
    } else {
        programmed_[page] = bytes;
    }
}

void OverlayStore::eraseBlock(std::size_t block) {
    const std::size_t first = block * kPagesPerBlock;
    if (first + kPagesPerBlock > pages_) {
        throw std::out_of_range("erase of block " + std::to_string(block) + " beyond the overlay");
    }
    // Set only after the range check, so a refused erase changes nothing.
    erased_[block] = true;
    // Copies made before the erase would otherwise hide it from read. The two bounds take in the
    // pages from `first` up to but not including the next block's first, whether or not they have
    // copies.
    programmed_.erase(programmed_.lower_bound(first),
                      programmed_.lower_bound(first + kPagesPerBlock));
}

// Merges the erased flags and the page copies in one forward pass, so the result is ascending and
// names no page twice. An erased block contributes every page, copied or not, since none of them
// reads from the base any more.
std::vector<std::size_t> OverlayStore::writtenPages() const {
    std::vector<std::size_t> pages;
    auto held = programmed_.begin();
    for (std::size_t block = 0; block < erased_.size(); ++block) {
        const std::size_t first = block * kPagesPerBlock;
        const std::size_t end = first + kPagesPerBlock;
        if (erased_[block]) {
            for (std::size_t page = first; page < end; ++page) pages.push_back(page);
            while (held != programmed_.end() && held->first < end) ++held;
        } else {
            for (; held != programmed_.end() && held->first < end; ++held)
                pages.push_back(held->first);
        }
    }
    for (; held != programmed_.end(); ++held) pages.push_back(held->first);
    return pages;
}

// Written beside the target and renamed over it, so a failure half-way leaves the previous delta.
void OverlayStore::saveDelta(const std::string& path) const {
    std::vector<std::size_t> erasedBlocks;
    for (std::size_t block = 0; block < erased_.size(); ++block)
        if (erased_[block]) erasedBlocks.push_back(block);
    std::vector<char> bytes(kDeltaMagic, kDeltaMagic + sizeof kDeltaMagic);
    bytes.reserve(kHeaderBytes + erasedBlocks.size() * kBlockEntryBytes +
                  programmed_.size() * kPageEntryBytes);
    // loadDelta takes these three numbers from offsets 8, 16 and 24, so their order is part of the
    // format.
    putNumber(bytes, pages_);
    putNumber(bytes, erasedBlocks.size());
    putNumber(bytes, programmed_.size());
    for (std::size_t block : erasedBlocks) putNumber(bytes, block);
    // The map yields its pages in ascending order, which loadDelta insists on.
    for (const auto& [page, raw] : programmed_) {
        putNumber(bytes, page);
        bytes.insert(bytes.end(), raw.begin(), raw.end());
    }
    const std::string partial = path + ".partial";
    if (!writeNewFile(partial, bytes) || rename(partial.c_str(), path.c_str()) != 0) {
        // Taken before unlink, which may change errno.
        const std::string cause = systemCause("cannot write");
        unlink(partial.c_str());
        throw ImageError(deltaError(path, cause));
    }
}

// Replaces the overlay's state rather than adding to it. Everything is read into locals and
// checked first, so a delta that is refused leaves the current state as it was.
void OverlayStore::loadDelta(const std::string& path) {
    const std::vector<char> bytes = readWholeFile(path);
    if (bytes.size() < sizeof kDeltaMagic ||
        std::memcmp(bytes.data(), kDeltaMagic, kMagicNameBytes) != 0) {
        throw ImageError(deltaError(path, "not a NAND delta file"));
    }
    if (bytes[kMagicNameBytes] != kDeltaMagic[kMagicNameBytes]) {
        throw ImageError(
            deltaError(path, std::string("saved in format version ") + bytes[kMagicNameBytes] +
                                 "; this build reads version " + kDeltaMagic[kMagicNameBytes]));
    }
    // Checked after the version, because the header's length is that of this version only.
    if (bytes.size() < kHeaderBytes) throw ImageError(deltaError(path, "not a NAND delta file"));
    const std::uint64_t pages = takeNumber(bytes.data() + 8);
    const std::uint64_t blockCount = takeNumber(bytes.data() + 16);
    const std::uint64_t pageCount = takeNumber(bytes.data() + 24);
    if (pages != pages_) {
        throw ImageError(deltaError(path, "saved over " + std::to_string(pages) +
                                              " pages; this image has " + std::to_string(pages_)));
    }
    // The counts are bounded before they are multiplied, so absurd values cannot wrap round to a
    // matching size. The exact match lets the loops below step through the entries without
    // checking for the end: two blocks and one page need 32 + 16 + 8 + kRawPageBytes bytes.
    if (blockCount > erased_.size() || pageCount > pages ||
        bytes.size() !=
            kHeaderBytes + blockCount * kBlockEntryBytes + pageCount * kPageEntryBytes) {
        throw ImageError(deltaError(path, "is " + std::to_string(bytes.size()) +
                                              " bytes, which does not fit its " +
                                              std::to_string(blockCount) + " erased blocks and " +
                                              std::to_string(pageCount) + " pages"));
    }
    std::vector<bool> erased(erased_.size());
    const char* entry = bytes.data() + kHeaderBytes;
    std::uint64_t last = 0;
    for (std::uint64_t i = 0; i < blockCount; ++i, entry += kBlockEntryBytes) {
        const std::uint64_t block = takeNumber(entry);
        // Strictly ascending numbers rule out duplicates: 3 followed by 3 is refused. The first
        // entry has no predecessor, so block 0 is accepted there although `last` starts at 0.
        if (block >= erased.size() || (i != 0 && block <= last)) {
            throw ImageError(deltaError(
                path, "block number " + std::to_string(block) + " out of range or out of order"));
        }
        erased[block] = true;
        last = block;
    }
    std::map<std::size_t, RawPage> loaded;
    for (std::uint64_t i = 0; i < pageCount; ++i, entry += kPageEntryBytes) {
        const std::uint64_t page = takeNumber(entry);
        if (page >= pages || (!loaded.empty() && page <= loaded.rbegin()->first)) {
            throw ImageError(deltaError(
                path, "page number " + std::to_string(page) + " out of range or out of order"));
        }
        RawPage raw;
        std::memcpy(raw.data(), entry + 8, kRawPageBytes);
        // Each page is higher than those before it, so the hint at the end spares a search of the
        // map.
        loaded.emplace_hint(loaded.end(), page, raw);
    }
    erased_ = std::move(erased);
    programmed_ = std::move(loaded);
}

}  // namespace platform::hw

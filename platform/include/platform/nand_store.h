// Page storage of an emulated NAND chip: raw pages of 2048 data bytes followed by 64 spare bytes.
// Three backends behind one interface: MemoryStore (sparse; a page costs memory only once
// written), ImageStore (a raw image file, page after page, the layout raw NAND dump tools write
// with out-of-band data; read-write or read-only) and OverlayStore (a copy-on-write view of
// another store that keeps every change to itself). A store only keeps bytes: program and erase
// rules and faults are the chip model's. A page number out of range throws std::out_of_range.
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "../ce_types.h"

namespace platform::hw {

inline constexpr std::size_t kPagesPerBlock = 64;
inline constexpr std::size_t kPageDataBytes = 2048;
inline constexpr std::size_t kPageSpareBytes = 64;
inline constexpr std::size_t kRawPageBytes = kPageDataBytes + kPageSpareBytes;

using RawPage = std::array<BYTE, kRawPageBytes>;

// An erased page: every byte 0xFF.
CE_EXPORT const RawPage& erasedPage();

class CE_EXPORT PageStore {
  public:
    virtual ~PageStore();
    virtual std::size_t pageCount() const = 0;
    virtual RawPage read(std::size_t page) const = 0;
    // Replaces the page's bytes.
    virtual void write(std::size_t page, const RawPage& bytes) = 0;
    // Sets the block's 64 pages to 0xFF.
    virtual void eraseBlock(std::size_t block) = 0;
};

class CE_EXPORT MemoryStore final : public PageStore {
  public:
    // `pages` erased pages.
    explicit MemoryStore(std::size_t pages);
    std::size_t pageCount() const override;
    RawPage read(std::size_t page) const override;
    void write(std::size_t page, const RawPage& bytes) override;
    void eraseBlock(std::size_t block) override;

  private:
    std::vector<std::unique_ptr<RawPage>> pages_;  // null = erased
};

// A bad image file: the message names the file and what is wrong with it.
class CE_EXPORT ImageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

enum class ImageAccess { ReadWrite, ReadOnly };

class CE_EXPORT ImageStore final : public PageStore {
  public:
    // Opens the raw image at `path` for `pages` pages of 2112 bytes. Read-write, an image that
    // does not exist is created erased; read-only, the file is opened O_RDONLY, never created,
    // and write and eraseBlock throw ImageError. Throws ImageError when the image cannot be
    // opened or created, or when its size is not pages * 2112 bytes (the message gives the file,
    // its size and the size expected). Every write reaches the file before the call returns to
    // the chip model; a failed write or read throws ImageError naming the file and the cause.
    ImageStore(const std::string& path, std::size_t pages,
               ImageAccess access = ImageAccess::ReadWrite);
    ~ImageStore() override;
    ImageStore(const ImageStore&) = delete;
    ImageStore& operator=(const ImageStore&) = delete;

    std::size_t pageCount() const override;
    RawPage read(std::size_t page) const override;
    void write(std::size_t page, const RawPage& bytes) override;
    void eraseBlock(std::size_t block) override;

  private:
    void refuseIfReadOnly(const char* what) const;

    std::string path_;
    std::size_t pages_;
    ImageAccess access_;
    int fd_;
};

// A copy-on-write view of `base`: a page reads from the base until it is written or its block is
// erased through the overlay; from then on the overlay holds it. The base is never written, so a
// run on an overlay leaves a real dump untouched. The pages the overlay holds are what the run
// changed (or rewrote with the same bytes), so a caller decides what changed from
// writtenPages() without comparing whole images. An erase is kept as the block's state (its
// pages read 0xFF until programmed again), so it costs no page copies.
//
// The held pages can be saved to a delta file and loaded again over the same base, so a chain of
// separate processes can work on one copy-on-write device without copying the base. The file:
// the 8 bytes "NANDDLT2" (the last one the format's version), the base's page count, the number
// of erased blocks and the number of programmed pages (8 bytes each, little-endian), then the
// erased blocks' numbers, ascending (8 bytes each), then per programmed page, ascending, its
// number (8 bytes) and its 2112 raw bytes.
class CE_EXPORT OverlayStore final : public PageStore {
  public:
    explicit OverlayStore(std::unique_ptr<PageStore> base);

    std::size_t pageCount() const override;
    RawPage read(std::size_t page) const override;
    void write(std::size_t page, const RawPage& bytes) override;
    void eraseBlock(std::size_t block) override;

    // Ascending numbers of the pages the overlay holds: those written and those of the blocks
    // erased through it.
    std::vector<std::size_t> writtenPages() const;
    // Writes the erased blocks and programmed pages to `path`, replacing it only once the whole
    // delta is written. Throws ImageError (and leaves an existing file as it was) when that fails.
    void saveDelta(const std::string& path) const;
    // Replaces what the overlay holds by the delta in `path`. Throws ImageError, holding what it
    // held before, when the file cannot be read, is not a delta, is of another format version,
    // was saved over a base of another page count, or is cut short, too long or out of order.
    void loadDelta(const std::string& path);

  private:
    std::unique_ptr<PageStore> base_;
    std::size_t pages_;
    std::vector<bool> erased_;                   // per block: erased through the overlay
    std::map<std::size_t, RawPage> programmed_;  // written since, or since the overlay began
};

}  // namespace platform::hw

// Page storage of an emulated NAND chip: raw pages of 2048 data bytes followed by 64 spare bytes.
// Two backends behind one interface: MemoryStore (sparse; a page costs memory only once written)
// and ImageStore (a raw image file, page after page, the layout raw NAND dump tools write with
// out-of-band data). A store only keeps bytes: program and erase rules and faults are the chip
// model's. A page number out of range throws std::out_of_range.
#pragma once

#include <array>
#include <cstddef>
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

class CE_EXPORT ImageStore final : public PageStore {
  public:
    // Opens the raw image at `path` for `pages` pages of 2112 bytes, creating it erased when it
    // does not exist. Throws ImageError when it cannot be opened or created, or when its size is
    // not pages * 2112 bytes (the message gives the file, its size and the size expected).
    // Every write reaches the file before the call returns to the chip model.
    ImageStore(const std::string& path, std::size_t pages);
    ~ImageStore() override;
    ImageStore(const ImageStore&) = delete;
    ImageStore& operator=(const ImageStore&) = delete;

    std::size_t pageCount() const override;
    RawPage read(std::size_t page) const override;
    void write(std::size_t page, const RawPage& bytes) override;
    void eraseBlock(std::size_t block) override;

  private:
    std::string path_;
    std::size_t pages_;
    int fd_;
};

}  // namespace platform::hw

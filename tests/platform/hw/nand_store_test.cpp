/*
 * Checks the stores that hold the chip's pages: one in memory, one in an image file and an overlay
 * on top of another store. The first suite puts all three through the same contract of erased
 * start, whole-page replacement, block erase and range checks. The second looks at the image file
 * itself, reading it through a separate stream or reopening it, and at the errors for files that
 * cannot be used.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/nand_store.h"
#include "support/same_bytes.h"
#include "support/temporary_folder.h"

namespace {

namespace hw = platform::hw;
using testsupport::sameBytes;
namespace fs = std::filesystem;

// Four blocks, 256 pages: enough for block 1 to have a neighbour on both sides.
constexpr std::size_t kPages = 4 * hw::kPagesPerBlock;

hw::RawPage filled(BYTE value) {
    hw::RawPage page;
    page.fill(value);
    return page;
}

// Opens the file separately from any store, so it sees what has really reached the file. Bytes
// that cannot be read stay 0, as the vector starts zeroed.
std::vector<BYTE> fileBytes(const fs::path& path, std::size_t offset, std::size_t count) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    std::vector<BYTE> bytes(count);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
    return bytes;
}

struct Backend {
    const char* name;
    // Builds the store under test; the path is for the kinds that keep a file.
    std::function<std::unique_ptr<hw::PageStore>(const fs::path&)> make;
};

void PrintTo(const Backend& b, std::ostream* os) { *os << b.name; }

class EveryStore : public ::testing::TestWithParam<Backend> {
  protected:
    void SetUp() override { store = GetParam().make(path); }
    // A folder of its own for every run, so that runs of one test side by side never share
    // an image; the store is closed before the folder goes.
    testsupport::TemporaryFolder scratch;
    // Initialized from scratch, so it must stay declared after it. Both are ready before SetUp()
    // hands the path to the factory.
    const fs::path path = scratch.path() / "image.bin";
    std::unique_ptr<hw::PageStore> store;
};

TEST_P(EveryStore, StartsErased) {
    EXPECT_EQ(kPages, store->pageCount());
    for (std::size_t page : {std::size_t{0}, kPages / 2, kPages - 1}) {
        EXPECT_TRUE(sameBytes(hw::erasedPage(), store->read(page))) << "page " << page;
    }
}

TEST_P(EveryStore, WriteReplacesOnePage) {
    hw::RawPage page = filled(0x0F);
    // Distinct first and last bytes reveal a page that is stored shifted or cut short.
    page[0] = 0xA0;
    page[2111] = 0x5A;
    store->write(70, page);
    store->write(71, filled(0xF0));
    // If the store combined the two writes as the chip does, 0xF0 AND 0xFF would leave 0xF0 here.
    store->write(71, filled(0xFF));
    EXPECT_TRUE(sameBytes(page, store->read(70)));
    EXPECT_TRUE(sameBytes(hw::erasedPage(), store->read(71)))
        << "a store replaces; it does not AND";
    EXPECT_TRUE(sameBytes(hw::erasedPage(), store->read(69)));
}

TEST_P(EveryStore, EraseClearsExactlyOneBlock) {
    // Block 1 is pages 64 to 127, so 63 and 128 are the neighbours that must survive.
    for (std::size_t page : {63, 64, 127, 128}) store->write(page, filled(0x00));
    store->eraseBlock(1);
    EXPECT_TRUE(sameBytes(filled(0x00), store->read(63)));
    EXPECT_TRUE(sameBytes(hw::erasedPage(), store->read(64)));
    EXPECT_TRUE(sameBytes(hw::erasedPage(), store->read(127)));
    EXPECT_TRUE(sameBytes(filled(0x00), store->read(128)));
}

TEST_P(EveryStore, RefusesPagesAndBlocksBeyondIt) {
    // Valid pages are 0 to 255 and valid blocks 0 to 3; each call uses the first number past the
    // end.
    EXPECT_THROW(store->read(kPages), std::out_of_range);
    EXPECT_THROW(store->write(kPages, filled(0)), std::out_of_range);
    EXPECT_THROW(store->eraseBlock(4), std::out_of_range);
}

INSTANTIATE_TEST_SUITE_P(
    Board, EveryStore,
    ::testing::Values(Backend{"Memory",
                              [](const fs::path&) {
                                  return std::make_unique<hw::MemoryStore>(kPages);
                              }},
                      Backend{"ImageFile",
                              [](const fs::path& p) {
                                  return std::make_unique<hw::ImageStore>(p.string(), kPages);
                              }},
                      Backend{"OverlayOnAnImageFile",
                              [](const fs::path& p) {
                                  // The overlay takes ownership of the image store beneath it.
                                  return std::make_unique<hw::OverlayStore>(
                                      std::make_unique<hw::ImageStore>(p.string(), kPages));
                              }}),
    [](const auto& info) { return std::string(info.param.name); });

class ImageFile : public ::testing::Test {
  protected:
    testsupport::TemporaryFolder scratch;
    const fs::path path = scratch.path() / "image.bin";
};

TEST_F(ImageFile, IsCreatedErasedInTheRawDumpLayout) {
    { hw::ImageStore store(path.string(), kPages); }
    // The store's scope has ended, so the file is closed here. Its size is exactly 256 * 2112 =
    // 540672 bytes, which leaves no room for a header.
    ASSERT_EQ(kPages * 2112, fs::file_size(path));
    const auto bytes = fileBytes(path, 0, kPages * 2112);
    EXPECT_TRUE(sameBytes(std::vector<BYTE>(kPages * 2112, 0xFF), bytes));
}

TEST_F(ImageFile, WritesReachTheFileAtTheirPageAndReopeningKeepsThem) {
    hw::RawPage page = filled(0x11);
    page[2048] = 0x00;  // first spare byte
    {
        hw::ImageStore store(path.string(), kPages);
        store.write(5, page);
        // Page 5 begins at byte 5 * 2112 = 10560, with its spare bytes directly behind its data.
        EXPECT_EQ(std::vector<BYTE>(page.begin(), page.end()), fileBytes(path, 5 * 2112, 2112))
            << "visible in the file while the store is open";
        store.write(6, filled(0x22));
        // This wipes pages 5 and 6 again, so after reopening page 5 must read as erased. Page 64
        // belongs to block 1 and is written afterwards.
        store.eraseBlock(0);
        store.write(64, filled(0x33));
    }
    // The first store has been closed by the end of its scope; opening the existing file must keep
    // its contents and not create it afresh.
    hw::ImageStore reopened(path.string(), kPages);
    EXPECT_TRUE(sameBytes(hw::erasedPage(), reopened.read(5)));
    EXPECT_TRUE(sameBytes(filled(0x33), reopened.read(64)));
    // The last byte of page 64, at offset 135168 + 2111.
    EXPECT_EQ(0x33, fileBytes(path, 64 * 2112 + 2111, 1)[0]);
}

TEST_F(ImageFile, OfTheWrongSizeIsRefusedWithTheSizes) {
    { std::ofstream(path, std::ios::binary) << std::string(2112 * 3, '\xFF'); }
    try {
        hw::ImageStore store(path.string(), kPages);
        FAIL() << "accepted";
    } catch (const hw::ImageError& error) {
        // The whole text is compared, so any change of wording in the store has to be repeated
        // here. 6336 is 3 * 2112.
        EXPECT_EQ("NAND image " + path.string() +
                      " is 6336 bytes; the chip needs 540672 bytes (256 pages of 2112 bytes)",
                  error.what());
    }
    EXPECT_EQ(6336u, fs::file_size(path)) << "the file is left as it was";
}

TEST_F(ImageFile, ThatCannotBeOpenedOrCreatedIsRefused) {
    // A directory in the image's place cannot be opened as a file.
    fs::create_directories(path);
    EXPECT_THROW(hw::ImageStore(path.string(), kPages), hw::ImageError);
    // With the directory gone, the next path has two missing parents, so the file cannot be
    // created there.
    fs::remove(path);
    const auto missing = path / "no" / "image.bin";
    try {
        hw::ImageStore store(missing.string(), kPages);
        FAIL() << "accepted";
    } catch (const hw::ImageError& error) {
        EXPECT_NE(std::string::npos, std::string(error.what()).find(missing.string()));
        EXPECT_NE(std::string::npos, std::string(error.what()).find("cannot create"));
    }
}

}  // namespace

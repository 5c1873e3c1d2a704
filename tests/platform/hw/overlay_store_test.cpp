// A read-only image file, and the copy-on-write overlay over it: the base never changes, the
// overlay knows the pages it holds, and its delta file survives a round trip and refuses to load
// when it is not what it claims to be.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/nand_store.h"
#include "support/temporary_folder.h"

namespace {

namespace hw = platform::hw;
namespace fs = std::filesystem;

constexpr std::size_t kPages = 4 * hw::kPagesPerBlock;

hw::RawPage filled(BYTE value) {
    hw::RawPage page;
    page.fill(value);
    return page;
}

std::string fileContents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class Scratch : public ::testing::Test {
  protected:
    void SetUp() override {
        image = dir / "nand.bin";
        {
            hw::ImageStore store(image.string(), kPages);
            store.write(3, filled(0x33));
            store.write(64, filled(0x64));
        }
        imageBytes = fileContents(image);
    }

    std::unique_ptr<hw::OverlayStore> overlay() const {
        return std::make_unique<hw::OverlayStore>(
            std::make_unique<hw::ImageStore>(image.string(), kPages, hw::ImageAccess::ReadOnly));
    }

    // A folder of its own for every run, so that two runs of one test (two builds' test
    // runs side by side) never remove or overwrite each other's image.
    testsupport::TemporaryFolder scratch;
    const fs::path dir = scratch.path();
    fs::path image;
    std::string imageBytes;
};

using ReadOnlyImage = Scratch;

TEST_F(ReadOnlyImage, ReadsButRefusesEveryChange) {
    hw::ImageStore store(image.string(), kPages, hw::ImageAccess::ReadOnly);
    EXPECT_EQ(filled(0x33), store.read(3));
    try {
        store.write(3, filled(0));
        FAIL() << "written";
    } catch (const hw::ImageError& error) {
        EXPECT_EQ("NAND image " + image.string() + ": cannot write: it is open read-only",
                  std::string(error.what()));
    }
    EXPECT_THROW(store.eraseBlock(1), hw::ImageError);
    EXPECT_EQ(imageBytes, fileContents(image));
}

TEST_F(ReadOnlyImage, ThatIsMissingIsNotCreated) {
    const auto missing = dir / "other.bin";
    EXPECT_THROW(hw::ImageStore(missing.string(), kPages, hw::ImageAccess::ReadOnly),
                 hw::ImageError);
    EXPECT_FALSE(fs::exists(missing));
}

using Overlay = Scratch;

TEST_F(Overlay, KeepsEveryChangeToItselfAndNamesThePagesItHolds) {
    auto store = overlay();
    EXPECT_TRUE(store->writtenPages().empty());
    store->write(200, filled(0x20));
    store->write(3, filled(0x03));
    store->eraseBlock(1);
    EXPECT_EQ(filled(0x03), store->read(3));
    EXPECT_EQ(filled(0x20), store->read(200));
    EXPECT_EQ(hw::erasedPage(), store->read(64));
    EXPECT_EQ(hw::erasedPage(), store->read(5)) << "read from the base";
    std::vector<std::size_t> expected{3};
    for (std::size_t page = 64; page < 128; ++page) expected.push_back(page);
    expected.push_back(200);
    EXPECT_EQ(expected, store->writtenPages());
    EXPECT_EQ(imageBytes, fileContents(image)) << "the base is never written";
    EXPECT_THROW(store->write(kPages, filled(0)), std::out_of_range);
    EXPECT_THROW(store->eraseBlock(4), std::out_of_range);
}

TEST_F(Overlay, DeltaRoundTripsToAnotherOverlayOnTheSameBase) {
    auto first = overlay();
    first->write(7, filled(0x07));
    first->eraseBlock(1);
    const auto delta = dir / "nand.delta";
    first->saveDelta(delta.string());
    EXPECT_FALSE(fs::exists(dir / "nand.delta.partial"));
    EXPECT_EQ(8 + 8 + 8 + 65 * (8 + 2112), fs::file_size(delta)) << "only the held pages";

    auto second = overlay();
    second->write(250, filled(0x25));
    second->loadDelta(delta.string());
    EXPECT_EQ(first->writtenPages(), second->writtenPages()) << "the delta replaces what it held";
    for (std::size_t page = 0; page < kPages; ++page) {
        ASSERT_EQ(first->read(page), second->read(page)) << "page " << page;
    }
    second->write(9, filled(0x09));
    second->saveDelta(delta.string());
    auto third = overlay();
    third->loadDelta(delta.string());
    EXPECT_EQ(filled(0x09), third->read(9));
    EXPECT_EQ(filled(0x07), third->read(7));
    EXPECT_EQ(imageBytes, fileContents(image));
}

struct BadDelta {
    const char* name;
    std::function<std::string(std::string saved)> damage;  // of a delta holding pages 7 and 9
    const char* message;
};

void PrintTo(const BadDelta& c, std::ostream* os) { *os << c.name; }

class BadDeltas : public Scratch, public ::testing::WithParamInterface<BadDelta> {};

TEST_P(BadDeltas, AreRefusedAndChangeNothing) {
    const auto& c = GetParam();
    const auto delta = dir / "nand.delta";
    {
        auto saved = overlay();
        saved->write(7, filled(0x07));
        saved->write(9, filled(0x09));
        saved->saveDelta(delta.string());
    }
    writeFile(delta, c.damage(fileContents(delta)));
    auto store = overlay();
    store->write(100, filled(0x10));
    try {
        store->loadDelta(delta.string());
        FAIL() << "loaded";
    } catch (const hw::ImageError& error) {
        EXPECT_EQ("NAND delta " + delta.string() + ": " + c.message, std::string(error.what()));
    }
    EXPECT_EQ(std::vector<std::size_t>{100}, store->writtenPages());
}

std::string withNumber(std::string bytes, std::size_t at, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Board, BadDeltas,
    ::testing::Values(
        BadDelta{"Empty", [](std::string) { return std::string(); }, "not a NAND delta file"},
        BadDelta{"RawImage", [](std::string) { return std::string(2112, '\xFF'); },
                 "not a NAND delta file"},
        BadDelta{"OtherBase", [](std::string s) { return withNumber(s, 8, 512); },
                 "saved over 512 pages; this image has 256"},
        BadDelta{"CutShort", [](std::string s) { return s.substr(0, s.size() - 1); },
                 "is 4263 bytes, which does not fit its 2 pages"},
        BadDelta{"TrailingBytes", [](std::string s) { return s + "x"; },
                 "is 4265 bytes, which does not fit its 2 pages"},
        BadDelta{"PageBeyondTheBase", [](std::string s) { return withNumber(s, 24, 256); },
                 "page number 256 out of range or out of order"},
        BadDelta{"PagesOutOfOrder", [](std::string s) { return withNumber(s, 24 + 2120, 7); },
                 "page number 7 out of range or out of order"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Overlay, DeltaThatCannotBeReadOrWrittenIsRefusedWithTheCause) {
    auto store = overlay();
    const auto missing = dir / "none.delta";
    try {
        store->loadDelta(missing.string());
        FAIL() << "loaded";
    } catch (const hw::ImageError& error) {
        EXPECT_EQ("NAND delta " + missing.string() + ": cannot open: No such file or directory",
                  std::string(error.what()));
    }
    const auto nowhere = dir / "no" / "such" / "dir.delta";
    try {
        store->saveDelta(nowhere.string());
        FAIL() << "saved";
    } catch (const hw::ImageError& error) {
        EXPECT_EQ("NAND delta " + nowhere.string() + ": cannot write: No such file or directory",
                  std::string(error.what()));
    }
    EXPECT_THROW(store->loadDelta(dir.string()), hw::ImageError) << "a folder is no delta";
}

TEST_F(Overlay, FailedSaveLeavesTheDeltaThatWasThere) {
    auto store = overlay();
    store->write(7, filled(0x07));
    const auto delta = dir / "nand.delta";
    store->saveDelta(delta.string());
    const std::string saved = fileContents(delta);
    fs::create_directories(dir / "nand.delta.partial" / "in the way");
    store->write(8, filled(0x08));
    EXPECT_THROW(store->saveDelta(delta.string()), hw::ImageError);
    EXPECT_EQ(saved, fileContents(delta));
}

}  // namespace

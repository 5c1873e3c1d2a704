// A read-only image file, and the copy-on-write overlay over it: the base never changes, the
// overlay knows the pages it holds, and its delta file survives a round trip and refuses to load
// when it is not what it claims to be.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <vector>

#include "platform/nand_store.h"
#include "support/temporary_folder.h"

namespace {

namespace hw = platform::hw;
namespace fs = std::filesystem;

// Four blocks of 64 pages, 256 in all: valid pages are 0 to 255 and valid blocks 0 to 3. The
// limits and message texts below are written out for these numbers, so a change here has to be
// carried through them.
constexpr std::size_t kPages = 4 * hw::kPagesPerBlock;

hw::RawPage filled(BYTE value) {
    hw::RawPage page;
    page.fill(value);
    return page;
}

// A file that cannot be opened comes back as an empty string, not as an error, so comparing two
// results proves something only when the file is known to exist.
std::string fileContents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary that dies at the end of the statement, which flushes and closes the
// file before the caller opens it again. Older contents are dropped, so a shorter string leaves no
// tail behind.
void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Gives each test a small image with two written pages and remembers its exact bytes. Tests
// compare against those bytes at the end to show that the base was left alone. Two aliases of this
// class serve as suite names, so the read-only and the overlay tests share one setup.
class Scratch : public ::testing::Test {
  protected:
    void SetUp() override {
        image = dir / "nand.bin";
        {
            // The inner scope destroys the writable store before the image is read back, so the
            // remembered bytes are those of a closed file and no writer is left when the tests
            // open it read-only.
            hw::ImageStore store(image.string(), kPages);
            // One page in the middle of block 0 and the first page of block 1. Pages that are not
            // written here are expected to read as erased, which the tests use to tell base data
            // from erased data.
            store.write(3, filled(0x33));
            store.write(64, filled(0x64));
        }
        imageBytes = fileContents(image);
    }

    // Opens the image anew on each call and hands that store to the overlay, which owns it.
    // Several overlays can therefore stand over the same file at once, each with changes of its
    // own.
    std::unique_ptr<hw::OverlayStore> overlay() const {
        return std::make_unique<hw::OverlayStore>(
            std::make_unique<hw::ImageStore>(image.string(), kPages, hw::ImageAccess::ReadOnly));
    }

    // A folder of its own for every run, so that two runs of one test (two builds' test
    // runs side by side) never remove or overwrite each other's image.
    testsupport::TemporaryFolder scratch;
    // Initialised from the folder object above it. Members are built in order of declaration, so
    // the folder has to stay declared first.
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
        // Reached only if the write did not throw. FAIL records the failure and returns from the
        // test, so the handler below cannot hide it.
        FAIL() << "written";
    } catch (const hw::ImageError& error) {
        EXPECT_EQ("NAND image " + image.string() + ": cannot write: it is open read-only",
                  std::string(error.what()));
    }
    // Block 1 holds a written page, so an erase that got through would show in the byte comparison
    // that follows.
    EXPECT_THROW(store.eraseBlock(1), hw::ImageError);
    EXPECT_EQ(imageBytes, fileContents(image));
}

TEST_F(ReadOnlyImage, ThatIsMissingIsNotCreated) {
    const auto missing = dir / "other.bin";
    EXPECT_THROW(hw::ImageStore(missing.string(), kPages, hw::ImageAccess::ReadOnly),
                 hw::ImageError);
    // Opening for reading must not create the file as a side effect, even when the constructor
    // then throws.
    EXPECT_FALSE(fs::exists(missing));
}

using Overlay = Scratch;

TEST_F(Overlay, KeepsEveryChangeToItselfAndNamesThePagesItHolds) {
    auto store = overlay();
    EXPECT_TRUE(store->writtenPages().empty());
    // Page 200 goes in before page 3 on purpose: the list of held pages is expected in ascending
    // order, not in the order of writing.
    store->write(200, filled(0x20));
    store->write(3, filled(0x03));
    store->eraseBlock(1);
    EXPECT_EQ(filled(0x03), store->read(3));
    EXPECT_EQ(filled(0x20), store->read(200));
    // The base holds 0x64 bytes in page 64, so this read shows that an erase in the overlay hides
    // the base's data instead of letting it through.
    EXPECT_EQ(hw::erasedPage(), store->read(64));
    EXPECT_EQ(hw::erasedPage(), store->read(5)) << "read from the base";
    std::vector<std::size_t> expected{3};
    // Erasing block 1 makes the overlay hold all of its pages, 64 to 127, although only page 64
    // had data in the base. An erased page counts as held just like a written one.
    for (std::size_t page = 64; page < 128; ++page) expected.push_back(page);
    expected.push_back(200);
    EXPECT_EQ(expected, store->writtenPages());
    EXPECT_EQ(imageBytes, fileContents(image)) << "the base is never written";
    // Page 256 and block 4 are the first numbers past the end, so these two lines pin the exact
    // limits.
    EXPECT_THROW(store->write(kPages, filled(0)), std::out_of_range);
    EXPECT_THROW(store->eraseBlock(4), std::out_of_range);
}

TEST_F(Overlay, DeltaRoundTripsToAnotherOverlayOnTheSameBase) {
    auto first = overlay();
    first->write(7, filled(0x07));
    first->eraseBlock(1);
    const auto delta = dir / "nand.delta";
    first->saveDelta(delta.string());
    // A save goes through a file with this suffix beside the target. After a successful save
    // nothing of it may remain.
    EXPECT_FALSE(fs::exists(dir / "nand.delta.partial"));
    // A 32-byte header, 8 bytes for the number of block 1, then an 8-byte page number with 2112
    // bytes of page 7: 2160 bytes. The 64 erased pages cost 8 bytes together, not a record each.
    EXPECT_EQ(32 + 8 + (8 + 2112), fs::file_size(delta))
        << "the erased block by number, the written page in full";

    auto second = overlay();
    // Page 250 is not in the delta, so the lists below can match only if loading discards what the
    // overlay held before. Merging the two would leave 250 in the list.
    second->write(250, filled(0x25));
    second->loadDelta(delta.string());
    EXPECT_EQ(first->writtenPages(), second->writtenPages()) << "the delta replaces what it held";
    for (std::size_t page = 0; page < kPages; ++page) {
        // Compares the pages neither overlay holds as well, which must still come from the base.
        // ASSERT stops at the first difference instead of reporting up to 256 of them.
        ASSERT_EQ(first->read(page), second->read(page)) << "page " << page;
    }
    // A loaded overlay goes on working like any other: it takes a further write and saves over the
    // file it came from. The third overlay must then find both page 9, written after the load, and
    // page 7, which only came in through the load.
    second->write(9, filled(0x09));
    second->saveDelta(delta.string());
    auto third = overlay();
    third->loadDelta(delta.string());
    EXPECT_EQ(filled(0x09), third->read(9));
    EXPECT_EQ(filled(0x07), third->read(7));
    EXPECT_EQ(imageBytes, fileContents(image));
}

// One way of spoiling a valid delta file and the refusal it must lead to. The function gets the
// file's bytes by value and returns what is to be written in their place; the message is the part
// after the path.
struct BadDelta {
    const char* name;
    // of a delta of erased blocks 2 and 3 and written pages 7 and 9
    std::function<std::string(std::string saved)> damage;
    const char* message;
};

// googletest finds this by the argument's type and prints the case name. Without it, a failure
// would show the raw bytes of the struct.
void PrintTo(const BadDelta& c, std::ostream* os) { *os << c.name; }

// Takes the parameter through WithParamInterface because Scratch already derives from Test;
// TestWithParam would bring in a second Test base.
class BadDeltas : public Scratch, public ::testing::WithParamInterface<BadDelta> {};

TEST_P(BadDeltas, AreRefusedAndChangeNothing) {
    const auto& c = GetParam();
    const auto delta = dir / "nand.delta";
    {
        auto saved = overlay();
        // Erased in falling order, yet the file must list blocks in rising order, and the cases
        // count on that. Block 2 stands at offset 32, block 3 at 40, the record of page 7 at 48
        // and that of page 9 at 48 + 2120 = 2168. The whole file is 32 + 16 + 2 * 2120 = 4288
        // bytes.
        saved->eraseBlock(3);
        saved->eraseBlock(2);
        saved->write(7, filled(0x07));
        saved->write(9, filled(0x09));
        saved->saveDelta(delta.string());
    }
    writeFile(delta, c.damage(fileContents(delta)));
    auto store = overlay();
    // Something for a refused load to destroy. Page 100 is not in the saved delta, so the check at
    // the end shows both that it survived and that no page or block of the bad file was taken
    // over.
    store->write(100, filled(0x10));
    try {
        store->loadDelta(delta.string());
        FAIL() << "loaded";
    } catch (const hw::ImageError& error) {
        EXPECT_EQ("NAND delta " + delta.string() + ": " + c.message, std::string(error.what()));
    }
    EXPECT_EQ(std::vector<std::size_t>{100}, store->writtenPages());
}

// Overwrites eight bytes in place, lowest byte first, and keeps the length as it was. With 512
// (0x200) the bytes become 00 02 and six zeros. The caller must leave room for all eight: offset
// plus 8 may not exceed the size.
std::string withNumber(std::string bytes, std::size_t at, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
    return bytes;
}

// The header is patched at byte 7 for the format version, 8 for the base's page count, 16 for the
// erased blocks and 24 for the written pages. A page count of 2^63 times 2120 bytes is 0 modulo
// 2^64, so a size check built on a plain product would work with a wrapped value. The out-of-order
// cases repeat the number before them, 2 after 2 and 7 after 7, so the order has to be strictly
// rising and duplicates are refused.
INSTANTIATE_TEST_SUITE_P(
    Board, BadDeltas,
    ::testing::Values(
        BadDelta{"Empty", [](std::string) { return std::string(); }, "not a NAND delta file"},
        BadDelta{"RawImage", [](std::string) { return std::string(2112, '\xFF'); },
                 "not a NAND delta file"},
        BadDelta{"OtherFormatVersion",
                 [](std::string s) {
                     s[7] = '1';
                     return s;
                 },
                 "saved in format version 1; this build reads version 2"},
        BadDelta{"HeaderCutShort", [](std::string s) { return s.substr(0, 31); },
                 "not a NAND delta file"},
        BadDelta{"OtherBase", [](std::string s) { return withNumber(s, 8, 512); },
                 "saved over 512 pages; this image has 256"},
        BadDelta{"CutShort", [](std::string s) { return s.substr(0, s.size() - 1); },
                 "is 4287 bytes, which does not fit its 2 erased blocks and 2 pages"},
        BadDelta{"TrailingBytes", [](std::string s) { return s + "x"; },
                 "is 4289 bytes, which does not fit its 2 erased blocks and 2 pages"},
        BadDelta{"MoreBlocksThanTheBase", [](std::string s) { return withNumber(s, 16, 5); },
                 "is 4288 bytes, which does not fit its 5 erased blocks and 2 pages"},
        BadDelta{"PageCountThatWouldWrap",
                 [](std::string s) { return withNumber(s, 24, std::uint64_t{1} << 63); },
                 "is 4288 bytes, which does not fit its 2 erased blocks and "
                 "9223372036854775808 pages"},
        BadDelta{"BlockBeyondTheBase", [](std::string s) { return withNumber(s, 40, 4); },
                 "block number 4 out of range or out of order"},
        BadDelta{"BlocksOutOfOrder", [](std::string s) { return withNumber(s, 40, 2); },
                 "block number 2 out of range or out of order"},
        BadDelta{"PageBeyondTheBase", [](std::string s) { return withNumber(s, 48, 256); },
                 "page number 256 out of range or out of order"},
        BadDelta{"PagesOutOfOrder", [](std::string s) { return withNumber(s, 48 + 2120, 7); },
                 "page number 7 out of range or out of order"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Overlay, DeltaThatCannotBeReadOrWrittenIsRefusedWithTheCause) {
    auto store = overlay();
    const auto missing = dir / "none.delta";
    try {
        store->loadDelta(missing.string());
        FAIL() << "loaded";
    } catch (const hw::ImageError& error) {
        // The system's reason has to follow the path, so that a missing file can be told from a
        // damaged one.
        EXPECT_EQ("NAND delta " + missing.string() + ": cannot open: No such file or directory",
                  std::string(error.what()));
    }
    // Two parent folders are missing here. Saving reports that and does not create them.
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
    // A folder with the name of the partial file stops the save before it can finish. It has a
    // folder inside, so a simple remove could not clear it away either.
    fs::create_directories(dir / "nand.delta.partial" / "in the way");
    // Changes what a save would write. Without this page, a save that did replace the file would
    // produce the same bytes and the comparison below would pass for the wrong reason.
    store->write(8, filled(0x08));
    EXPECT_THROW(store->saveDelta(delta.string()), hw::ImageError);
    EXPECT_EQ(saved, fileContents(delta));
}

// One step of a run on the flash: a block erase, or a page write of bytes all `value`.
struct Step {
    enum { Erase, Write } kind;
    std::size_t where;  // block or page
    // Read for writes only; an erase ignores it.
    BYTE value;
};

// A sequence of steps with the size its delta should have. The two counts describe the state after
// the last step, so a page that is written and later erased with its block counts only through the
// block.
struct FlashRun {
    const char* name;
    std::vector<Step> steps;
    std::size_t savedBlocks;  // erased blocks its delta names
    std::size_t savedPages;   // written pages its delta carries in full
};

void PrintTo(const FlashRun& r, std::ostream* os) { *os << r.name; }

// Runs the same steps on an overlay and on a plain memory store and expects both to read alike.
// The memory store is the model, so no case has to spell out page contents.
class OverlayRuns : public Scratch, public ::testing::WithParamInterface<FlashRun> {
  protected:
    // A plain store holding what the base image holds.
    static hw::MemoryStore plainCopyOfTheBase() {
        // Has to repeat the pages and values that the fixture writes to the image. If the two
        // drift apart, the comparison fails even where the overlay is right.
        hw::MemoryStore plain(kPages);
        plain.write(3, filled(0x33));
        plain.write(64, filled(0x64));
        return plain;
    }

    static void apply(const Step& step, hw::PageStore& store) {
        if (step.kind == Step::Erase) {
            store.eraseBlock(step.where);
        } else {
            store.write(step.where, filled(step.value));
        }
    }

    // ASSERT needs a function returning void and leaves only this helper, so after a mismatch the
    // calling test carries on with its next step. The text passed in tells which step each report
    // belongs to.
    static void expectSameReads(const hw::PageStore& expected, const hw::PageStore& actual,
                                const std::string& when) {
        for (std::size_t page = 0; page < kPages; ++page)
            ASSERT_EQ(expected.read(page), actual.read(page)) << "page " << page << " " << when;
    }
};

TEST_P(OverlayRuns, ReadAsAPlainStoreAndRoundTripThroughTheirDelta) {
    const FlashRun& run = GetParam();
    hw::MemoryStore plain = plainCopyOfTheBase();
    auto store = overlay();
    // The pages the overlay should hold, collected from the steps alone. A set drops repeats and
    // keeps them sorted, the same form the overlay's own list has.
    std::set<std::size_t> held;
    for (std::size_t i = 0; i < run.steps.size(); ++i) {
        const Step& step = run.steps[i];
        apply(step, plain);
        apply(step, *store);
        if (step.kind == Step::Erase) {
            for (std::size_t page = 0; page < hw::kPagesPerBlock; ++page)
                held.insert(step.where * hw::kPagesPerBlock + page);
        } else {
            held.insert(step.where);
        }
        // Comparing after each step, not just at the end, names the first step that goes wrong and
        // catches errors that a later erase would cover up.
        expectSameReads(plain, *store, "after step " + std::to_string(i));
    }
    EXPECT_EQ(std::vector<std::size_t>(held.begin(), held.end()), store->writtenPages());

    const auto delta = dir / "nand.delta";
    store->saveDelta(delta.string());
    // With one block and two pages, as in the first erase-and-program run, this is 32 + 8 + 2 *
    // 2120 = 4280 bytes.
    EXPECT_EQ(32 + run.savedBlocks * 8 + run.savedPages * (8 + 2112), fs::file_size(delta));
    auto loaded = overlay();
    loaded->loadDelta(delta.string());
    // Checked against the plain store and not against the overlay that was saved, so an error
    // common to saving and loading cannot cancel itself out.
    expectSameReads(plain, *loaded, "after loading the delta");
    EXPECT_EQ(store->writtenPages(), loaded->writtenPages());
    EXPECT_EQ(imageBytes, fileContents(image)) << "the base is never written";
}

Step erase(std::size_t block) { return {Step::Erase, block, 0}; }
Step write(std::size_t page, BYTE value) { return {Step::Write, page, value}; }

// A page of ones in an erased block equals an erased page, so it needs no record: the run with
// 0xFF into block 1 expects one block and no pages. The same ones over base data with no erase
// must be carried in full, or the base would show through after loading. In the run along the
// block edges, the erases of blocks 1 and 2 wipe pages 64, 127 and 128, and what remains is page
// 63 and the later write of 127.
INSTANTIATE_TEST_SUITE_P(
    Board, OverlayRuns,
    ::testing::Values(
        FlashRun{"Nothing", {}, 0, 0},
        FlashRun{"EraseProgramEraseProgram",
                 {erase(1), write(64, 0x11), write(65, 0x12), erase(1), write(66, 0x13),
                  write(64, 0x14)},
                 1,
                 2},
        FlashRun{"WritesBeforeAnEraseAreGone",
                 {write(70, 0x70), write(3, 0x03), erase(1), write(71, 0x71)},
                 1,
                 2},
        FlashRun{"OnesIntoAnErasedBlock",
                 {erase(1), write(64, 0xFF), write(65, 0x00), write(65, 0xFF)},
                 1,
                 0},
        FlashRun{"OnesOverTheBasesData", {write(3, 0xFF), write(64, 0xFF)}, 0, 2},
        FlashRun{"EraseOfWhatOnlyTheBaseWrote",
                 {erase(0), write(3, 0x44), erase(0), write(5, 0x05), erase(3), write(255, 0x55)},
                 2,
                 2},
        FlashRun{"BlockEdges",
                 {write(63, 0x3F), write(64, 0x40), write(127, 0x7F), write(128, 0x80), erase(1),
                  write(127, 0x17), erase(2)},
                 2,
                 2},
        FlashRun{"EveryBlockTwice",
                 {erase(0), erase(1), erase(2), erase(3), write(0, 0x01), write(255, 0x02),
                  erase(3), erase(2), erase(1), erase(0), write(128, 0x03)},
                 4,
                 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

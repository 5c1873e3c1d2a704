// `tindral nand` and `tindral boot` as a user runs them: what nand info reports for erased,
// updated, bad-block and damaged flash, the stored picture exported as PNG and shown at boot,
// and raw dumps out and in.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <fstream>
#include <memory>

#include "platform/board.h"
#include "platform/screen.h"
#include "raw_nand.h"
#include "ready_picture.h"
#include "support/without_flash_time.h"
#include "emulator/temporary_folder.h"
#include "tindral_process.h"

namespace emulator {
namespace {

namespace fs = std::filesystem;
namespace hw = platform::hw;

// Joins the block numbers from first to last, both included, with commas and without brackets, so
// a caller can chain several runs inside one JSON array: blocksJson(17, 19) gives "17,18,19". When
// first is above last the result is empty.
std::string blocksJson(std::size_t first, std::size_t last) {
    std::string text;
    for (std::size_t b = first; b <= last; ++b)
        text += (text.empty() ? "" : ",") + std::to_string(b);
    return text;
}

// Takes the size first and reads the file in one go. The tests compare the results whole, so one
// differing byte fails them.
std::string fileBytes(const fs::path& file) {
    std::ifstream input(file, std::ios::binary);
    std::error_code failed;
    std::string bytes(fs::file_size(file, failed), '\0');
    input.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// A decoded image as packed 8-bit RGB, top row first, with no padding between rows: pixel i starts
// at rgb[3 * i]. A width and height of 0 mean that nothing usable was read.
struct Png {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

// Decodes with libpng and reports every failure as an empty Png, so a caller notices a missing or
// odd file by its size of 0 x 0 and needs no separate error path.
Png readPng(const fs::path& file) {
    Png png;
    // Created ahead of the setjmp below, so the file is closed on every return, the one after a
    // libpng error included.
    std::unique_ptr<FILE, int (*)(FILE*)> in(std::fopen(file.c_str(), "rb"), &std::fclose);
    if (!in) return png;
    png_structp reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(reader);
    // No error handlers were given above, so libpng reports a fatal error by jumping back here.
    // Its structures are plain C objects that no destructor frees, hence the explicit destroy on
    // each way out.
    if (setjmp(png_jmpbuf(reader))) {
        png_destroy_read_struct(&reader, &info, nullptr);
        return {};
    }
    png_init_io(reader, in.get());
    png_read_info(reader, info);
    png.width = static_cast<int>(png_get_image_width(reader, info));
    png.height = static_cast<int>(png_get_image_height(reader, info));
    // The buffer below has exactly 3 bytes a pixel. A palette, alpha or 16-bit image has rows of
    // another length, which would not fit that layout, so it is turned away as unreadable.
    if (png_get_color_type(reader, info) != PNG_COLOR_TYPE_RGB ||
        png_get_bit_depth(reader, info) != 8) {
        png_destroy_read_struct(&reader, &info, nullptr);
        return {};
    }
    png.rgb.resize(static_cast<std::size_t>(png.width) * png.height * 3);
    // Each row lands directly behind the one before: with a width of 150, row 2 starts at byte 2 *
    // 150 * 3 = 900.
    for (int y = 0; y < png.height; ++y)
        png_read_row(reader, png.rgb.data() + static_cast<std::size_t>(y) * png.width * 3, nullptr);
    png_destroy_read_struct(&reader, &info, nullptr);
    return png;
}

// GoogleTest builds a new fixture for each test, so each one has its own temporary folder with
// boot.bmp in it. The device folder is only a path at first: a test gets it from update() or from
// makeErasedDevice(), then inspects it with info() or changes the raw image with poke() and
// flipBit().
class NandCommandTest : public testing::Test {
  protected:
    // The body runs after all members are constructed, so folder_ exists here although it is
    // declared last.
    NandCommandTest() : picture(150, 100) { picture.write(folder_.path() / "boot.bmp"); }

    fs::path device() const { return folder_.path() / "device"; }
    fs::path work() const { return folder_.path(); }
    std::string deviceOption() const { return "--device " + shellQuoted(device().string()); }
    // The last argument of runTindral has the opposite sense of withErrors. With the default,
    // messages beginning with "tindral: " arrive in Finished::output, where several tests look for
    // them.
    Finished tindral(const std::string& arguments, bool withErrors = true) {
        return runTindral(arguments, "", folder_.path(), !withErrors);
    }
    // The chip is quoted because its name contains a space, as in "EC F1". The faults go in
    // unquoted, so that one string can carry several options, such as a layout and two bad blocks.
    Finished update(const std::string& chip, const std::string& faults = "") {
        return tindral("update -q --create --chip " + shellQuoted(chip) + " " + deviceOption() +
                       " " + faults + " " + shellQuoted((work() / "boot.bmp").string()));
    }
    // The JSON report without its read time, which goes to readTimeNs.
    std::string info() {
        std::string json = tindral("nand info -q --json " + deviceOption()).output;
        const std::string key = ",\"read_time_ns\":";
        // Without the key the text comes back unchanged and readTimeNs keeps its former value,
        // which is 0 before the first successful call.
        const std::size_t at = json.find(key);
        if (at == std::string::npos) return json;
        // The number has to be the last member of its object, since everything from the comma up
        // to the next brace is parsed and then erased. From `,"read_time_ns":123}` the 123 is
        // taken and only the brace stays.
        const std::size_t end = json.find('}', at);
        readTimeNs = std::stoull(json.substr(at + key.size(), end - at - key.size()));
        return json.erase(at, end - at);
    }
    // Holds the value of the latest info() call. It is kept apart from the report so that the
    // tests can compare the JSON exactly and check the time against bounds.
    std::uint64_t readTimeNs = 0;

    // A device folder with an erased image of `chip` and its record, made by hand.
    void makeErasedDevice(const hw::ChipType& chip) {
        // The parent folder must exist before the two streams below can create their files in it.
        fs::create_directories(device());
        std::ofstream(device() / "nand.chip") << chip.name << '\n';
        std::ofstream image(device() / "nand.bin", std::ios::binary);
        // Data and spare bytes are both 0xFF, the erased state of NAND. One block is 2112 * 64 =
        // 135168 bytes, so the 1024 blocks of EC F1 make an image of 138412032 bytes.
        const std::string block(RawNand::kPageBytes * RawNand::kPagesPerBlock, '\xFF');
        for (std::size_t b = 0; b < chip.blocks; ++b) image << block;
    }
    // Overwrites one byte of the image file directly, without the driver, so no ECC is updated and
    // bits can go either way. `byte` counts within the raw page: 0 to 2047 is data, 2048 to 2111
    // spare.
    void poke(std::size_t page, std::size_t byte, std::uint8_t value) {
        // Opening with `in` as well as `out` keeps the contents; `out` alone would truncate the
        // image. Block 100, page 0, spare byte 0 is at 6400 * 2112 + 2048 = 13518848.
        std::fstream image(device() / "nand.bin", std::ios::in | std::ios::out | std::ios::binary);
        image.seekp(static_cast<std::streamoff>(page * RawNand::kPageBytes + byte));
        image.put(static_cast<char>(value));
    }
    // Inverts one bit and leaves the stored ECC as it was, which to the reader looks like a bit
    // error. Bit 0 is the lowest, and a second flip of the same bit undoes the first.
    void flipBit(std::size_t page, std::size_t byte, int bit) {
        // A new reader on each call reads the file as the previous poke left it, so several flips
        // in one byte add up.
        RawNand nand(device() / "nand.bin");
        poke(page, byte, static_cast<std::uint8_t>(nand.page(page)[byte] ^ (1u << bit)));
    }

    ReadyPicture picture;

  private:
    TemporaryFolder folder_;
};

TEST_F(NandCommandTest, ErasedChipHasTheAreaButNoPicture) {
    // This image has no marks of other owners, unlike one made by update() with its default
    // layout, so the blocks around the area count as erased and none is reserved.
    makeErasedDevice(hw::kChipEcF1);
    // The header is read from erased flash: eight 0xFF bytes make width and height -1, and -1 * -1
    // * 2 gives the 2 bytes. Those and the header fit in one sector, hence the single one counted.
    // It is erased, which still counts as readable.
    EXPECT_EQ(info(),
              "{\"chip\":\"EC F1\",\"ecc_bits\":1,\"block_count\":1024,\"blocks\":["
              "{\"first\":0,\"last\":16,\"owner\":\"erased\"},"
              "{\"first\":17,\"last\":54,\"owner\":\"picture_area\"},"
              "{\"first\":55,\"last\":1023,\"owner\":\"erased\"}],\"bad_blocks\":[],"
              "\"reserved_blocks\":[],\"picture_area\":[" +
                  blocksJson(17, 54) +
                  "],\"picture\":{\"width\":-1,\"height\":-1,\"bytes\":2,\"plausible\":false,"
                  "\"readable\":true},\"sectors\":{\"clean\":0,\"corrected\":0,"
                  "\"uncorrectable\":0,\"erased\":1},\"next_update\":{\"area\":[" +
                  blocksJson(17, 54) + "],\"refuses\":false,\"other_owners\":[]}}\n");
    // Identification, the reset and a spare read of page 0 and 1 of each block from 4 on: some
    // 2000 page loads of 25 us.
    EXPECT_GT(readTimeNs, 2000u * 25'000u);
    // Blocks 4 to 1023 with two pages each are 1020 * 2 = 2040 loads, or 51 ms, just over the
    // lower bound of 50 ms. The upper bound of 200 ms leaves room for the other costs but fails if
    // many more pages are read.
    EXPECT_LT(readTimeNs, 2000u * 100'000u);
}

// One row of the parameterized test: a chip and the ECC strength that nand info has to report for
// it.
struct Chip {
    hw::ChipType chip;
    int eccBits;
};

class NandInfoAfterUpdateTest : public NandCommandTest, public testing::WithParamInterface<Chip> {};

// A new device's chip with the other owners around the area, after an update.
TEST_P(NandInfoAfterUpdateTest, ShowsThePictureInTheAreaAmongTheOtherOwners) {
    // The device does not exist yet. The --create in update() makes it, here with the default
    // layout, which puts other owners around the area.
    ASSERT_EQ(update(GetParam().chip.name).status, 0);
    const std::string last = std::to_string(GetParam().chip.blocks - 1);
    // The picture takes 8 header bytes and 150 * 100 * 2 = 30000 pixel bytes. 30008 bytes fill 14
    // sectors of 2048 and part of another, hence 15. The area lies inside the reserved run 4-62,
    // yet the next update does not refuse.
    EXPECT_EQ(info(), std::string("{\"chip\":\"") + GetParam().chip.name +
                          "\",\"ecc_bits\":" + std::to_string(GetParam().eccBits) +
                          ",\"block_count\":" + std::to_string(GetParam().chip.blocks) +
                          ",\"blocks\":[{\"first\":0,\"last\":16,\"owner\":\"boot_loader\"},"
                          "{\"first\":17,\"last\":54,\"owner\":\"picture_area\"},"
                          "{\"first\":55,\"last\":62,\"owner\":\"os_image\"},"
                          "{\"first\":63,\"last\":66,\"owner\":\"flash_disk\","
                          "\"sectors_in_use\":16},{\"first\":67,\"last\":" +
                          last + ",\"owner\":\"erased\"}],\"bad_blocks\":[],\"reserved_blocks\":[" +
                          blocksJson(4, 62) + "],\"picture_area\":[" + blocksJson(17, 54) +
                          "],\"picture\":{\"width\":150,\"height\":100,\"bytes\":30000,"
                          "\"plausible\":true,\"readable\":true},\"sectors\":{\"clean\":15,"
                          "\"corrected\":0,\"uncorrectable\":0,\"erased\":0},"
                          "\"next_update\":{\"area\":[" +
                          blocksJson(17, 54) + "],\"refuses\":false,\"other_owners\":[]}}\n");
    // Shows that info() found and parsed the field, as it would otherwise still be 0.
    EXPECT_GT(readTimeNs, 0u);
    const Finished human = tindral("nand info -q " + deviceOption());
    // The flash time varies, so its line is only checked for presence here and then stripped
    // before the exact comparison.
    EXPECT_NE(human.output.find("\nflash time: "), std::string::npos) << human.output;
    // The longest range label sets the column width. "67-1023" has 7 characters, so "0-16" is
    // padded with 5 spaces and "17-54" with 4, and every description starts two spaces after the
    // longest label.
    const std::string erased = "67-" + last;
    EXPECT_EQ(testsupport::withoutFlashTime(human.output),
              std::string("chip: ") + GetParam().chip.name + " (" +
                  std::to_string(GetParam().chip.blocks) + " blocks, " +
                  std::to_string(GetParam().eccBits) +
                  "-bit ECC)\nbad blocks: none\nreserved blocks: 4-62\n"
                  "picture area: blocks 17-54\npicture: 150 x 100, 30000 bytes, "
                  "header plausible, every sector reads\nsectors: 15 clean, 0 "
                  "corrected, 0 uncorrectable, 0 erased\nblocks:\n" +
                  "  0-16" + std::string(erased.size() - 2, ' ') +
                  "boot loader (reserved, read-only)\n"
                  "  17-54" +
                  std::string(erased.size() - 3, ' ') + "picture area\n" + "  55-62" +
                  std::string(erased.size() - 3, ' ') + "OS image (reserved, read-only)\n" +
                  "  63-66" + std::string(erased.size() - 3, ' ') +
                  "flash-disk sectors (16 in use)\n" + "  " + erased + "  erased\n" +
                  "next update: blocks 17-54, none of another owner\n");
}

// The same expectations have to hold for each chip: apart from the name, only the block count and
// the ECC strength differ between them.
INSTANTIATE_TEST_SUITE_P(Chips, NandInfoAfterUpdateTest,
                         testing::Values(Chip{hw::kChipEcF1, 1}, Chip{hw::kChip2cAa90, 4},
                                         Chip{hw::kChip2cAa80, 1}),
                         [](const testing::TestParamInfo<Chip>& info) {
                             std::string name = info.param.chip.name;
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so "EC F1" becomes "ECF1".
                             std::erase(name, ' ');
                             return name;
                         });

TEST_F(NandCommandTest, FactoryBadAndMarkedBadBlocksAreListedAndMoveTheArea) {
    // The area begins after 17 good blocks. With block 10 bad these are 0-9 and 11-17, so it
    // starts at 18. It then needs 38 good blocks and steps over 30: 18-29 gives 12 and 31-56 the
    // other 26.
    ASSERT_EQ(update("EC F1", "--layout empty --fault bad-block=10 --fault bad-block=30@1").status,
              0);
    // Block 100 lies behind the area, so marking it after the update adds it to the list without
    // moving the area away from the stored picture.
    poke(100 * RawNand::kPagesPerBlock, RawNand::kDataBytes, 0x00);  // its record says bad
    const std::string json = info();
    EXPECT_NE(json.find("\"bad_blocks\":[10,30,100]"), std::string::npos) << json;
    EXPECT_NE(json.find("\"picture_area\":[" + blocksJson(18, 29) + "," + blocksJson(31, 56) + "]"),
              std::string::npos)
        << json;
    // The picture was written to the moved area and is found there again, on both sides of the
    // gap.
    EXPECT_NE(json.find("\"plausible\":true,\"readable\":true"), std::string::npos) << json;
}

// The description `nand info` gives the run of blocks that starts with `first`.
std::string ownerLine(const std::string& text, const std::string& first) {
    // The newline and two spaces tie the match to the start of a line, and the space behind the
    // number keeps "5" from matching "55-62".
    const std::size_t at = text.find("\n  " + first + " ");
    // The returned message takes the place of the description, so the caller's comparison fails
    // and prints the whole report.
    if (at == std::string::npos) return "no line for block " + first + " in:\n" + text;
    // Skips the newline, the two spaces and the label, then the padding, whose width depends on
    // the longest label in the report.
    const std::size_t start = text.find_first_not_of(' ', at + 3 + first.size());
    return text.substr(start, text.find('\n', start) - start);
}

// One byte to change in an otherwise erased image. The page is counted from the start of the chip,
// as page() below computes it.
struct Poke {
    std::size_t page;
    std::size_t byte;  // of the raw page; 2048 on is spare
    std::uint8_t value;
};

// One way a block can be marked, with what both output forms must say of it. `run` is a single
// number such as "100" or a range such as "17-54".
struct BlockKind {
    const char* name;
    std::vector<Poke> pokes;
    std::string run;      // the block's run, as nand info prints it
    const char* text;     // what it says of it
    std::string json;     // the run's object, from its owner on
    const char* refusal;  // the next update's other owner, or "" when it needs none
};

// GoogleTest finds this by argument-dependent lookup and shows the row's name on a failure instead
// of dumping the bytes of the struct.
void PrintTo(const BlockKind& kind, std::ostream* out) { *out << kind.name; }

constexpr std::size_t kSpare = RawNand::kDataBytes;
// Turns a block and a page within it into the page number that poke() takes: page(30, 3) is 30 *
// 64 + 3 = 1923.
constexpr std::size_t page(std::size_t block, std::size_t page) {
    return block * RawNand::kPagesPerBlock + page;
}

class NandInfoBlockKindTest : public NandCommandTest,
                              public testing::WithParamInterface<BlockKind> {};

TEST_P(NandInfoBlockKindTest, NamesTheOwnerInTextAndJson) {
    makeErasedDevice(hw::kChipEcF1);
    for (const Poke& poked : GetParam().pokes) poke(poked.page, poked.byte, poked.value);
    // The text and the JSON come from two separate runs on the same image, and both have to name
    // the same owner.
    const Finished text = tindral("nand info -q " + deviceOption());
    EXPECT_EQ(ownerLine(text.output, GetParam().run), GetParam().text) << text.output;
    const std::string json = info();
    // For a single block find returns npos. The substr here then takes the whole string, and npos
    // + 1 wraps to 0 in the next line, so "100" gives 100 as first and as last.
    const std::string first = GetParam().run.substr(0, GetParam().run.find('-'));
    const std::string last = GetParam().run.substr(GetParam().run.find('-') + 1);
    // The closing brace is part of the search, so the object must end after the expected owner and
    // carry no further member.
    EXPECT_NE(json.find("{\"first\":" + first + ",\"last\":" + last +
                        ",\"owner\":" + GetParam().json + "}"),
              std::string::npos)
        << json;
    // An empty refusal means that the marked block does not stand in the way of the next update,
    // which must then still plan the usual blocks 17-54.
    if (*GetParam().refusal == '\0') {
        EXPECT_NE(json.find("\"refuses\":false,\"other_owners\":[]"), std::string::npos) << json;
        EXPECT_NE(text.output.find("next update: blocks 17-54, none of another owner\n"),
                  std::string::npos)
            << text.output;
    } else {
        // The closing bracket makes this the only block listed as an obstacle. The text form must
        // give the same refusal, with the same description as in the block list.
        EXPECT_NE(json.find(std::string("\"refuses\":true,\"other_owners\":[") +
                            GetParam().refusal + "]"),
                  std::string::npos)
            << json;
        EXPECT_NE(text.output.find("so it will refuse and erase nothing:\n  block " + first + ": " +
                                   GetParam().text),
                  std::string::npos)
            << text.output;
    }
}

// The SectorInfo of a flash-disk sector: logical sector 7, `flags`, at page 3 of block 30.
std::vector<Poke> flashDiskSector(std::uint8_t flags) {
    // The sector number is four bytes, lowest first. The zeros are needed because erased bytes
    // would make it 0xFFFFFF07. Spare byte 7 stays 0xFF, which is why flags of 0xF9 are reported
    // as the flag word 0xFFF9.
    return {{page(30, 3), kSpare + 2, 7},
            {page(30, 3), kSpare + 3, 0},
            {page(30, 3), kSpare + 4, 0},
            {page(30, 3), kSpare + 5, 0},
            {page(30, 3), kSpare + 6, flags}};
}

// Position matters as much as the mark. OEM byte 0xFC names the boot loader in block 5, before the
// area, but the OS image in block 30, inside it. Only the rows that mark block 30 expect a
// refusal, since an update would erase that block. Flags 0xF9 and 0xF8 differ in whether the
// sector counts as in use, yet both make the block the flash disk's.
INSTANTIATE_TEST_SUITE_P(
    Kinds, NandInfoBlockKindTest,
    testing::Values(
        BlockKind{"FactoryBadInItsSecondPage",
                  {{page(100, 1), kSpare, 0x00}},
                  "100",
                  "factory-bad",
                  "\"factory_bad\"",
                  ""},
        BlockKind{"MarkedBadWithTheDriversRecord",
                  {{page(100, 0), kSpare, 0x00},
                   {page(100, 0), kSpare + 36, 0x55},
                   {page(100, 0), kSpare + 37, 0xAA},
                   {page(100, 0), kSpare + 38, 0x55},
                   {page(100, 0), kSpare + 39, 0xAA}},
                  "100",
                  "marked bad",
                  "\"marked_bad\"",
                  ""},
        BlockKind{"ReadOnlyInFrontOfTheArea",
                  {{page(5, 0), kSpare + 1, 0xFC}},
                  "5",
                  "boot loader (reserved, read-only)",
                  "\"boot_loader\"",
                  ""},
        BlockKind{"ReadOnlyBehindTheArea",
                  {{page(60, 0), kSpare + 1, 0xFD}},
                  "60",
                  "OS image (reserved, read-only)",
                  "\"os_image\"",
                  ""},
        BlockKind{"ReadOnlyInTheArea",
                  {{page(30, 0), kSpare + 1, 0xFC}},
                  "30",
                  "OS image (reserved, read-only)",
                  "\"os_image\"",
                  "{\"block\":30,\"owner\":\"os_image\",\"mark\":\"read-only mark, OEM byte "
                  "0xFC\"}"},
        BlockKind{"FlashDiskSectorInUse", flashDiskSector(0xF9), "30",
                  "flash-disk sectors (1 in use)", "\"flash_disk\",\"sectors_in_use\":1",
                  "{\"block\":30,\"owner\":\"flash_disk\",\"mark\":\"page 3 holds logical "
                  "sector 0x00000007, flag word 0xFFF9\"}"},
        BlockKind{"FlashDiskSectorDirty", flashDiskSector(0xF8), "30",
                  "flash-disk sectors (0 in use)", "\"flash_disk\",\"sectors_in_use\":0",
                  "{\"block\":30,\"owner\":\"flash_disk\",\"mark\":\"page 3 holds logical "
                  "sector 0x00000007, flag word 0xFFF8\"}"},
        BlockKind{
            "OtherData", {{page(100, 10), 5, 0x12}}, "100", "other data", "\"other_data\"", ""},
        BlockKind{"ErasedAndPictureArea", {}, "17-54", "picture area", "\"picture_area\"", ""}),
    [](const testing::TestParamInfo<BlockKind>& info) { return info.param.name; });

// One pattern of bit errors in a stored picture. `sectors` is the exact piece of JSON expected for
// the counts, and `readable` is false as soon as one sector cannot be corrected.
struct Damage {
    const char* name;
    hw::ChipType chip;
    std::vector<std::array<int, 3>> flips;  // picture sector, byte, bit
    const char* sectors;
    bool readable;
};

class NandInfoDamageTest : public NandCommandTest, public testing::WithParamInterface<Damage> {};

TEST_P(NandInfoDamageTest, CountsWhatTheDriversEccMakesOfIt) {
    ASSERT_EQ(update(GetParam().chip.name).status, 0);
    // The area starts at block 17 and sectors follow page by page, so picture sector 2 is page 17
    // * 64 + 2 = 1090. All 15 sectors lie in that first block.
    for (const auto& [sector, byte, bit] : GetParam().flips)
        flipBit(17 * RawNand::kPagesPerBlock + static_cast<std::size_t>(sector),
                static_cast<std::size_t>(byte), bit);
    const std::string json = info();
    EXPECT_NE(json.find(GetParam().sectors), std::string::npos) << json;
    EXPECT_NE(json.find(std::string("\"readable\":") + (GetParam().readable ? "true" : "false")),
              std::string::npos)
        << json;
}

// The four counts add up to 15 in each row. With 1-bit ECC one flip is corrected, and two in the
// same quarter of a sector are not; with 4-bit ECC the limit lies between four and five. The flip
// at byte 2048 + 9 hits the stored ECC itself, which counts as corrected and leaves the picture
// readable.
INSTANTIATE_TEST_SUITE_P(
    Rows, NandInfoDamageTest,
    testing::Values(
        Damage{"OneBitAndTwoBitsInAQuarter1Bit",
               hw::kChipEcF1,
               {{1, 100, 3}, {2, 10, 0}, {2, 11, 0}},
               "\"sectors\":{\"clean\":13,\"corrected\":1,\"uncorrectable\":1,\"erased\":0}",
               false},
        Damage{"OneBitInTheEccBytes1Bit",
               hw::kChipEcF1,
               {{3, 2048 + 9, 5}},
               "\"sectors\":{\"clean\":14,\"corrected\":1,\"uncorrectable\":0,\"erased\":0}",
               true},
        Damage{"FourBitsAndFiveInAQuarter4Bit",
               hw::kChip2cAa90,
               {{1, 1, 0},
                {1, 2, 0},
                {1, 3, 0},
                {1, 4, 0},
                {4, 1, 0},
                {4, 2, 0},
                {4, 3, 0},
                {4, 4, 0},
                {4, 5, 0}},
               "\"sectors\":{\"clean\":13,\"corrected\":1,\"uncorrectable\":1,\"erased\":0}",
               false}),
    [](const testing::TestParamInfo<Damage>& info) { return info.param.name; });

TEST_F(NandCommandTest, TooManyBadBlocksLeaveNoArea) {
    makeErasedDevice(hw::kChipEcF1);
    // Leaves blocks 0 to 39 good, 40 in all, while the area needs 17 good blocks in front of it
    // and 38 of its own, which makes 55. Marking the first page is enough to make a block bad.
    for (std::size_t block = 40; block < 1024; ++block)
        poke(block * RawNand::kPagesPerBlock, RawNand::kDataBytes, 0);
    const std::string json = info();
    EXPECT_NE(json.find("\"picture_area\":[],\"picture\":null"), std::string::npos) << json;
    EXPECT_NE(json.find("\"area_problem\":\"too few good blocks"), std::string::npos) << json;
    const Finished exported = tindral("nand export-picture -q " + deviceOption() + " " +
                                      shellQuoted((work() / "out.png").string()));
    EXPECT_EQ(exported.status, 4);
    EXPECT_NE(
        exported.output.find("tindral: the flash holds no readable picture (too few good blocks"),
        std::string::npos)
        << exported.output;
    // A refused export must not leave an empty or partial file behind.
    EXPECT_FALSE(fs::exists(work() / "out.png"));
}

TEST_F(NandCommandTest, ExportedPictureHoldsTheStoredPixelsWidened) {
    ASSERT_EQ(update("EC F1").status, 0);
    const Finished exported = tindral("nand export-picture -q " + deviceOption() + " " +
                                      shellQuoted((work() / "out.png").string()));
    ASSERT_EQ(exported.status, 0) << exported.output;
    const Png png = readPng(work() / "out.png");
    // The sizes are asserted first because the loop indexes png.rgb by the source picture's pixel
    // count. An unreadable PNG has width 0 and stops here.
    ASSERT_EQ(png.width, picture.width);
    ASSERT_EQ(png.height, picture.height);
    // Both sides run from the top row down, so one index serves for both. ASSERT_EQ ends the test
    // at the first wrong pixel instead of reporting up to 15000 of them.
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
        const platform::HostRgb expected = platform::widen565(picture.pixels[i]);
        // The extra parentheses keep the macro from splitting its arguments at the commas inside
        // the braces.
        ASSERT_EQ((platform::HostRgb{png.rgb[3 * i], png.rgb[3 * i + 1], png.rgb[3 * i + 2]}),
                  expected)
            << "pixel " << i;
    }
}

TEST_F(NandCommandTest, BootShowsWhatThePreviewShowsForTheSamePicture) {
    ASSERT_EQ(update("EC F1").status, 0);
    // The screen size must match that of the preview run below, because the two screenshots are
    // compared as files.
    const Finished boot = tindral("boot -q --screen 240x320 " + deviceOption() + " " +
                                  shellQuoted((work() / "boot.png").string()));
    ASSERT_EQ(boot.status, 0) << boot.output;
    // Apart from the flash time a successful boot prints nothing. The next check, a search limited
    // to position 0, requires the output to begin with that line.
    EXPECT_EQ(testsupport::withoutFlashTime(boot.output), "");
    EXPECT_EQ(boot.output.rfind("flash time: ", 0), 0u) << boot.output;

    // Puts the same BMP where the program can open it, as \Storage Card\shown.bmp. The folder is
    // there because the update above made it.
    fs::copy_file(work() / "boot.bmp", device() / "Storage Card" / "shown.bmp");
    // The script comes from standard input. It types the path into the program and takes the
    // screenshot of the preview before the two Escape keys, after which the program has to exit
    // with 0.
    const Finished preview =
        runTindral("run -q --screen 240x320 " + deviceOption() + " --script -",
                   "tap 86 196\nclear\ntype \\Storage Card\\shown.bmp\ntap 69 271\nscreenshot " +
                       (work() / "preview.png").string() + "\nkey esc\nkey esc\nexpect-exit 0\n",
                   work());
    ASSERT_EQ(preview.status, 0) << preview.output;
    EXPECT_EQ(fileBytes(work() / "boot.png"), fileBytes(work() / "preview.png"));
}

TEST_F(NandCommandTest, BootOfAFlashWithoutAPictureSaysSo) {
    makeErasedDevice(hw::kChipEcF1);
    const Finished boot =
        tindral("boot -q " + deviceOption() + " " + shellQuoted((work() / "boot.png").string()));
    // A flash without a picture is no error for boot: it prints the message, still writes a screen
    // and ends with 0.
    EXPECT_EQ(boot.status, 0);
    EXPECT_EQ(testsupport::withoutFlashTime(boot.output),
              "tindral: the flash holds no readable picture (its header is not plausible); the "
              "screen is what a device without one shows\n");
    // No --screen was given, so this is the default width. It also proves that a PNG was written,
    // since readPng gives 0 for a missing file.
    EXPECT_EQ(readPng(work() / "boot.png").width, 240);
    EXPECT_FALSE(fs::exists(device() / "Windows" / "quorvel.dll"));
    EXPECT_FALSE(fs::exists(device() / "Program Files")) << "boot runs on a snapshot";
}

TEST_F(NandCommandTest, DumpsGoOutAndComeBackInBothLayouts) {
    ASSERT_EQ(update("EC F1").status, 0);
    const fs::path dump = work() / "dump.bin";
    ASSERT_EQ(tindral("nand export -q " + deviceOption() + " " + shellQuoted(dump.string())).status,
              0);
    // Without --oob the dump is the image byte for byte, with each page's spare bytes directly
    // behind its data.
    EXPECT_EQ(fileBytes(dump), fileBytes(device() / "nand.bin"));
    // The same command again, now with the dump already present, has to refuse with status 1.
    const Finished again =
        tindral("nand export -q " + deviceOption() + " " + shellQuoted(dump.string()));
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.output.find("tindral replaces no file"), std::string::npos) << again.output;

    const fs::path data = work() / "data.bin";
    const fs::path oob = work() / "oob.bin";
    ASSERT_EQ(tindral("nand export -q " + deviceOption() + " --oob " + shellQuoted(oob.string()) +
                      " " + shellQuoted(data.string()))
                  .status,
              0);
    // The 65536 pages split into 134217728 data bytes and 4194304 spare bytes.
    EXPECT_EQ(fs::file_size(data), hw::kChipEcF1.pages() * 2048);
    EXPECT_EQ(fs::file_size(oob), hw::kChipEcF1.pages() * 64);

    for (const char* layout : {"interleaved", "separate"}) {
        // Each layout is imported into a device folder of its own, because import does not replace
        // an existing image.
        const fs::path copy = work() / layout;
        const std::string source =
            std::string(layout) == "interleaved"
                ? shellQuoted(dump.string())
                : "--oob " + shellQuoted(oob.string()) + " " + shellQuoted(data.string());
        const Finished imported = tindral("nand import --chip 'EC F1' --device " +
                                          shellQuoted(copy.string()) + " " + source);
        ASSERT_EQ(imported.status, 0) << imported.output;
        // For the separate layout this shows that data and spare bytes were joined again page by
        // page, as the image is the same as the one exported.
        EXPECT_EQ(fileBytes(copy / "nand.bin"), fileBytes(device() / "nand.bin")) << layout;
        EXPECT_EQ(fileBytes(copy / "nand.chip"), "EC F1\n");
    }
}

TEST_F(NandCommandTest, ImportChecksTheSizeAndReplacesNoImage) {
    ASSERT_EQ(update("EC F1").status, 0);
    const fs::path dump = work() / "dump.bin";
    ASSERT_EQ(tindral("nand export -q " + deviceOption() + " " + shellQuoted(dump.string())).status,
              0);
    // The dump holds 1024 * 64 pages of 2112 bytes, or 138412032 bytes. EC DA needs twice that, so
    // the size alone gives the mismatch away, and the message names the chip that would fit.
    const Finished wrongChip =
        tindral("nand import --chip 'EC DA' --device " + shellQuoted((work() / "other").string()) +
                " " + shellQuoted(dump.string()));
    EXPECT_EQ(wrongChip.status, 1);
    EXPECT_EQ(wrongChip.output, "tindral: the dump " + dump.string() +
                                    " is 138412032 bytes; the chip \"EC DA\" needs 276824064 "
                                    "(131072 pages of 2112 bytes); 138412032 bytes fit the chip "
                                    "\"EC F1\"\n");
    // The size is checked before the target is made, so not even the folder appears.
    EXPECT_FALSE(fs::exists(work() / "other"));
    // Chip and size are right this time, which leaves the image already in the folder as the
    // reason to refuse.
    const Finished over =
        tindral("nand import --chip 'EC F1' " + deviceOption() + " " + shellQuoted(dump.string()));
    EXPECT_EQ(over.status, 1);
    EXPECT_NE(over.output.find("has a NAND image already"), std::string::npos) << over.output;
    const Finished noChip =
        tindral("nand import " + deviceOption() + " " + shellQuoted(dump.string()));
    // Leaving out --chip gives status 2, the usage error, although this folder already belongs to
    // an EC F1 device. The two refusals above give 1.
    EXPECT_EQ(noChip.status, 2);
}

}  // namespace
}  // namespace emulator

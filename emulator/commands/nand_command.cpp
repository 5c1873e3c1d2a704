/*
 * Parses one of four actions and runs it. Import works on plain files and makes the image without
 * a device session; the other three open a read-only session first. Export copies raw pages from
 * the board, while info and export-picture work from a single FlashReport that readFlash fills,
 * printed as text or JSON or turned into a PNG. Dump problems are thrown as DeviceSetupError and
 * become an exit status in nandCommand, so the helpers below need no status of their own. Output
 * files are written under new names and replace nothing.
 */
#include "commands/nand_command.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>

#include "commands/subcommand_entry.h"
#include "device/chip_record.h"
#include "device/device_folder_setup.h"
#include "device/device_session.h"
#include "device/setup_failure.h"
#include "device/flash_reader.h"
#include "device/interrupts.h"
#include "output/flash_time_report.h"
#include "output/host_files.h"
#include "output/json_writer.h"
#include "platform/board.h"
#include "platform/png_file.h"

namespace emulator {
namespace {

namespace fs = std::filesystem;
namespace hw = platform::hw;

enum class NandAction { info, exportPicture, exportDump, importDump };

// One set of options for all four actions. For import, output and oob name the files that are
// read, not written; the image goes to the session's device folder.
struct NandOptions {
    NandAction action;
    EmulatorOptions session;
    bool json = false;
    std::string output;  // OUT.png or DUMP
    std::string oob;     // --oob FILE
};

std::string usageText() {
    return "Usage: tindral nand info --device DIR [--chip NAME] [--json]\n"
           "       tindral nand export-picture --device DIR [--chip NAME] OUT.png\n"
           "       tindral nand export --device DIR [--chip NAME] [--oob FILE] DUMP\n"
           "       tindral nand import --device DIR --chip NAME [--oob FILE] DUMP\n"
           "What the device's NAND flash holds, read by the driver's own code on a read-only\n"
           "view of nand.bin, and raw dumps: DUMP holds 2112-byte pages (2048 data bytes, then\n"
           "64 spare bytes), or with --oob FILE only the data, the spare areas going to FILE.\n"
           "A DUMP or FILE of - is standard output (export) or standard input (import).\n"
           "import makes the image of a device folder that has none.\n"
           "\n"
           "  --device DIR           the device folder (default ./device), which must exist\n"
           "                         except for import, which makes it\n"
           "  --create               make a missing device folder (with a new NAND image)\n"
           "  --chip NAME            the chip: " +
           chipList() +
           "; the folder's record decides\n"
           "                         when given none\n"
           "  --json                 info as one JSON object\n"
           "  --oob FILE             the spare areas in a file of their own\n"
           "  -q, --quiet            no device debug output; --log FILE sends it to FILE\n"
           "  -h, --help             this text\n"
           "\n"
           "Exit status: 0 ok; 1 the device cannot be read or the dump does not fit; 2 bad\n"
           "command line; 4 export-picture found no readable picture.\n";
}

// The action has to be the first argument, because it decides which options and how many names the
// rest may hold. Help sets the flag and returns before any check for missing names.
NandOptions parse(std::span<const std::string> arguments, bool& help) {
    if (arguments.empty()) throw UsageError("nand needs info, export-picture, export or import");
    NandOptions options{};
    const std::string& action = arguments.front();
    if (action == "-h" || action == "--help") {
        help = true;
        return options;
    }
    if (action == "info")
        options.action = NandAction::info;
    else if (action == "export-picture")
        options.action = NandAction::exportPicture;
    else if (action == "export")
        options.action = NandAction::exportDump;
    else if (action == "import")
        options.action = NandAction::importDump;
    else
        throw UsageError("unknown nand action '" + action +
                         "'; the actions are info, export-picture, export and import");
    // The action word is already dealt with, so the reader starts after it.
    ArgumentReader reader(arguments.subspan(1));
    bool outputGiven = false;
    while (!reader.done()) {
        if (!reader.nextIsOption()) {
            // info takes no file name at all, the other actions exactly one.
            if (outputGiven || options.action == NandAction::info)
                throw UsageError("unexpected argument '" + reader.positional() + "'");
            options.output = reader.positional();
            // An empty name leaves this false, so it is refused below as a missing file.
            outputGiven = !options.output.empty();
            continue;
        }
        const std::string_view option = reader.option();
        if (option == "-h" || option == "--help") {
            reader.noValue(option);
            help = true;
        } else if (option == "--json" && options.action == NandAction::info) {
            reader.noValue(option);
            options.json = true;
        } else if (option == "--oob" && (options.action == NandAction::exportDump ||
                                         options.action == NandAction::importDump)) {
            options.oob = reader.value(option);
            if (options.oob.empty()) throw UsageError("--oob needs a file");
        } else if (!readSessionOption(reader, option, kDeviceOptions | kLogOptions,
                                      options.session)) {
            throw UsageError("unknown option '" + std::string(option) + "' for nand " + action);
        }
    }
    if (help) return options;
    if (options.action == NandAction::exportPicture && !outputGiven)
        throw UsageError("nand export-picture needs the OUT.png file");
    if ((options.action == NandAction::exportDump || options.action == NandAction::importDump) &&
        !outputGiven)
        throw UsageError("nand " + action + " needs the DUMP file");
    if (options.action == NandAction::importDump && !options.session.chipGiven)
        throw UsageError("nand import needs --chip NAME: a dump does not say which chip it is");
    checkSessionOptions(options.session);
    return options;
}

// Joins neighbouring numbers into ranges: 3, 4, 5, 9 gives "3-5, 9". The list must be ascending,
// since a range grows only while the next entry is exactly one higher.
std::string blockList(const std::vector<std::size_t>& blocks) {
    if (blocks.empty()) return "none";
    std::string text;
    for (std::size_t i = 0; i < blocks.size();) {
        std::size_t end = i;
        while (end + 1 < blocks.size() && blocks[end + 1] == blocks[end] + 1) ++end;
        if (!text.empty()) text += ", ";
        text += std::to_string(blocks[i]);
        if (end > i) text += "-" + std::to_string(blocks[end]);
        // Goes on after the range just written, so no block is listed twice.
        i = end + 1;
    }
    return text;
}

// Both ends belong to the run, and a run of one block is written as a single number.
std::string runText(const BlockRun& run) {
    return run.first == run.last ? std::to_string(run.first)
                                 : std::to_string(run.first) + "-" + std::to_string(run.last);
}

// One line a run, its blocks in a column wide enough for the chip's highest numbers.
void printOwners(const std::vector<BlockRun>& runs, std::ostream& out) {
    out << "blocks:\n";
    // A first pass finds the widest entry, the second pads to it plus two spaces: beside
    // "100-107", seven characters wide, a "4" is followed by eight spaces.
    std::size_t width = 0;
    for (const BlockRun& run : runs) width = std::max(width, runText(run).size());
    for (const BlockRun& run : runs) {
        const std::string blocks = runText(run);
        out << "  " << blocks << std::string(width - blocks.size() + 2, ' ') << describe(run.use)
            << '\n';
    }
}

// Tells what a picture write would do with the flash as it stands. Three outcomes are told apart:
// no area, an area that is free to take, and an area holding blocks of other owners, which are
// then listed with their marks.
void printNextUpdate(const FlashReport& report, std::ostream& out) {
    if (report.pictureArea.empty()) {
        out << "next update: finds no area and fails, erasing nothing\n";
        return;
    }
    out << "next update: blocks " << blockList(report.pictureArea);
    if (report.nextUpdateForeign.empty()) {
        out << ", none of another owner\n";
        return;
    }
    out << "; it would need "
        << (report.nextUpdateForeign.size() == 1 ? "a block of another owner"
                                                 : "blocks of other owners")
        << ", so it will refuse and erase nothing:\n";
    for (const ForeignBlock& foreign : report.nextUpdateForeign)
        out << "  block " << foreign.block << ": " << describe(foreign.use) << "; " << foreign.mark
            << '\n';
}

void printInfo(const FlashReport& report, std::ostream& out) {
    out << "chip: " << report.chip << " (" << report.blocks << " blocks, " << report.eccBits
        << "-bit ECC)\n";
    out << "bad blocks: " << blockList(report.badBlocks) << '\n';
    out << "reserved blocks: " << blockList(report.reservedBlocks) << '\n';
    // Without an area there is no picture or sector count to show, so this path prints the rest
    // and returns before the picture is dereferenced below.
    if (report.pictureArea.empty()) {
        out << "picture area: not found (" << report.areaProblem << ")\n";
        printOwners(report.owners, out);
        printNextUpdate(report, out);
        printReadTime(report.readTime, out);
        return;
    }
    out << "picture area: blocks " << blockList(report.pictureArea) << '\n';
    // Dereferenced without a test: a report with a picture area must also carry a picture, even
    // one whose header makes no sense.
    const StoredPicture& picture = *report.picture;
    // The header and the sectors are judged separately, so a picture can have a plausible header
    // and still hold a sector that does not read.
    out << "picture: " << picture.width << " x " << picture.height << ", " << picture.bytes()
        << " bytes, header " << (picture.plausible() ? "plausible" : "not plausible") << ", "
        << (picture.readable ? "every sector reads" : "a sector does not read") << '\n';
    const SectorCounts& sectors = report.sectors;
    out << "sectors: " << sectors.clean << " clean, " << sectors.corrected << " corrected, "
        << sectors.uncorrectable << " uncorrectable, " << sectors.erased << " erased\n";
    printOwners(report.owners, out);
    printNextUpdate(report, out);
    printReadTime(report.readTime, out);
}

// An empty list is written as an empty array, so that the key is present whatever was found.
void writeBlocks(JsonWriter& json, const char* key, const std::vector<std::size_t>& blocks) {
    json.key(key).beginArray();
    for (std::size_t block : blocks) json.value(std::uint64_t{block});
    json.endArray();
}

void writeOwners(JsonWriter& json, const std::vector<BlockRun>& runs) {
    json.key("blocks").beginArray();
    for (const BlockRun& run : runs) {
        json.beginObject();
        json.key("first").value(std::uint64_t{run.first});
        json.key("last").value(std::uint64_t{run.last});
        json.key("owner").value(ownerKey(run.use.owner));
        // Only runs of the flash disk carry this count; a reader of the JSON must expect the key
        // to be absent for other owners.
        if (run.use.owner == OwnerKind::flashDisk)
            json.key("sectors_in_use").value(std::uint64_t{run.use.sectorsInUse});
        json.endObject();
    }
    json.endArray();
}

void writeNextUpdate(JsonWriter& json, const FlashReport& report) {
    json.key("next_update").beginObject();
    writeBlocks(json, "area", report.pictureArea);
    // True for a missing area as well. In that case other_owners is empty, so that list alone does
    // not tell whether an update would go through.
    json.key("refuses").value(report.pictureArea.empty() || !report.nextUpdateForeign.empty());
    json.key("other_owners").beginArray();
    for (const ForeignBlock& foreign : report.nextUpdateForeign) {
        json.beginObject();
        json.key("block").value(std::uint64_t{foreign.block});
        json.key("owner").value(ownerKey(foreign.use.owner));
        json.key("mark").value(foreign.mark);
        json.endObject();
    }
    json.endArray();
    json.endObject();
}

void printInfoJson(const FlashReport& report, std::ostream& out) {
    JsonWriter json;
    json.beginObject();
    json.key("chip").value(report.chip);
    json.key("ecc_bits").value(report.eccBits);
    json.key("block_count").value(std::uint64_t{report.blocks});
    writeOwners(json, report.owners);
    writeBlocks(json, "bad_blocks", report.badBlocks);
    writeBlocks(json, "reserved_blocks", report.reservedBlocks);
    writeBlocks(json, "picture_area", report.pictureArea);
    // The key is always written, with null standing for no picture; a consumer need not test for
    // the key, only for its value.
    json.key("picture");
    if (report.picture) {
        const StoredPicture& picture = *report.picture;
        json.beginObject();
        json.key("width").value(std::int64_t{picture.width});
        json.key("height").value(std::int64_t{picture.height});
        json.key("bytes").value(picture.bytes());
        json.key("plausible").value(picture.plausible());
        json.key("readable").value(picture.readable);
        json.endObject();
    } else {
        json.null();
    }
    json.key("sectors").beginObject();
    json.key("clean").value(std::uint64_t{report.sectors.clean});
    json.key("corrected").value(std::uint64_t{report.sectors.corrected});
    json.key("uncorrectable").value(std::uint64_t{report.sectors.uncorrectable});
    json.key("erased").value(std::uint64_t{report.sectors.erased});
    json.endObject();
    // Present only when picture_area is empty, and gives the reason.
    if (report.pictureArea.empty()) json.key("area_problem").value(report.areaProblem);
    writeNextUpdate(json, report);
    // An integer division that drops the rest: 1,999 picoseconds come out as 1.
    json.key("read_time_ns").value(std::uint64_t{report.readTime / hw::kPicosecondsPerNanosecond});
    json.endObject();
    // The object is built whole in memory and goes out in one piece, on a single line.
    out << json.text() << '\n';
}

// Needs the same three things of the picture as the boot command does, but puts nothing in its
// place: a failed test gives exit status 4 and no file.
int exportPicture(const FlashReport& report, const std::string& file) {
    // The optional is tested first, which is what makes the two dereferences after it valid. The
    // message repeats the order, so a picture with an implausible header is reported by its size
    // even if a sector fails too.
    if (!report.picture || !report.picture->plausible() || !report.picture->readable) {
        std::cerr << "tindral: the flash holds no readable picture ("
                  << (!report.picture ? report.areaProblem
                      : !report.picture->plausible()
                          ? "its header gives " + std::to_string(report.picture->width) + " x " +
                                std::to_string(report.picture->height)
                          : std::string("a sector of it does not read"))
                  << ")\n";
        return kExitUpdateFailed;
    }
    const StoredPicture& picture = *report.picture;
    if (!platform::writePng565(file, picture.width, picture.height, picture.pixels)) {
        std::cerr << "tindral: cannot write " << file << '\n';
        return kExitDeviceSetupFailed;
    }
    return kExitOk;
}

constexpr const char* kStandardStream = "-";

// A dump is too precious to replace by accident: both names are checked before anything is
// read, so a refusal leaves no file.
void refuseExisting(const std::string& file) {
    // symlink_status looks at the link itself, so a link that points nowhere counts as existing
    // too and is refused.
    std::error_code failed;
    if (file != kStandardStream && fs::exists(fs::symlink_status(file, failed)))
        throw DeviceSetupError("cannot create " + file + ": it exists (tindral replaces no file)");
}

// Writes `file` whole (host_files.h), or standard output for "-".
void writeOutput(const std::string& file,
                 const std::function<void(int fd, const fs::path& name)>& write) {
    // Standard output has no name to take, so the bytes go straight to the descriptor, and what
    // has been written cannot be taken back on a failure.
    if (file == kStandardStream)
        write(STDOUT_FILENO, "standard output");
    else
        writeWholeFile(file, Placement::newName, write);
}

// Copies every page of the chip in order, with data and spare bytes together or split over two
// outputs. It takes no session but reaches the board through its single instance, so the caller
// must have the session open.
void exportDump(const NandOptions& options) {
    refuseExisting(options.output);
    if (!options.oob.empty()) refuseExisting(options.oob);
    describeInterrupt("nand export stopped before the dump was complete; no dump is left");
    const hw::Board& board = hw::Board::instance();
    const std::size_t pages = board.chip().pages();
    const auto writePages = [&](int data, const fs::path& dataName, int spare,
                                const fs::path& spareName) {
        for (std::size_t page = 0; page < pages; ++page) {
            const hw::RawPage raw = board.readPage(page);
            // A negative spare descriptor means there is no separate file, and the page goes out
            // whole with its 2112 bytes; real descriptors, standard output included, are never
            // negative.
            if (spare < 0) {
                writeAll(data, raw.data(), raw.size(), dataName);
            } else {
                // Bytes 0 to 2047 of the raw page are data and 2048 to 2111 are spare. Both
                // outputs advance by one page at a time, so page p starts at p * 2048 in one and
                // at p * 64 in the other.
                writeAll(data, raw.data(), hw::kPageDataBytes, dataName);
                writeAll(spare, raw.data() + hw::kPageDataBytes, hw::kPageSpareBytes, spareName);
            }
        }
    };
    if (options.oob.empty()) {
        writeOutput(options.output,
                    [&](int data, const fs::path& name) { writePages(data, name, -1, {}); });
        return;
    }
    // The dump takes its name first; should the spare file not take its own, the dump goes.
    bool dumpPlaced = false;
    // The dump is written inside the callback of the spare file, so one pass over the chip feeds
    // both.
    try {
        writeOutput(options.oob, [&](int spare, const fs::path& spareName) {
            writeOutput(options.output, [&](int data, const fs::path& dataName) {
                writePages(data, dataName, spare, spareName);
            });
            // Reached only when the inner write has returned. If that write throws, the flag stays
            // false and the handler removes nothing under the dump's name; standard output leaves
            // nothing to remove either.
            dumpPlaced = options.output != kStandardStream;
        });
    } catch (...) {
        // Without this a failure of the spare file would leave a dump that lacks its spare areas.
        // The exception then goes on unchanged.
        if (dumpPlaced) unlink(options.output.c_str());
        throw;
    }
}

// Empty for anything but a regular file and for a size that cannot be read; the error code
// overloads keep both cases from throwing.
std::optional<std::uintmax_t> sizeOf(const std::string& file) {
    std::error_code failed;
    if (!fs::is_regular_file(file, failed)) return {};
    const std::uintmax_t size = fs::file_size(file, failed);
    if (failed) return {};
    return size;
}

// The chips whose image a file of `size` bytes would be, for a page of `pageBytes`.
std::string chipsOfSize(std::uintmax_t size, std::size_t pageBytes) {
    std::string names;
    // Several chips can have the same number of pages, so every match is listed. The page size
    // matters: a chip of 65,536 pages matches 138,412,032 bytes with 2112-byte pages, but
    // 134,217,728 bytes with data alone.
    for (const auto& chip : hw::kSupportedChips)
        if (chip.pages() * pageBytes == size)
            names += std::string(names.empty() ? "" : ", ") + "\"" + chip.name + "\"";
    return names.empty() ? "no supported chip" : "the chip " + names;
}

// Refuses a file of the wrong size before anything is written. The message ends with the chips
// this size would fit, which helps when the wrong --chip was named.
void checkDumpSize(const std::string& file, std::size_t pageBytes, const hw::ChipType& chip) {
    const std::optional<std::uintmax_t> size = sizeOf(file);
    if (!size) throw DeviceSetupError("cannot read the dump " + file);
    const std::uintmax_t expected = chip.pages() * pageBytes;
    if (*size != expected)
        throw DeviceSetupError(
            "the dump " + file + " is " + std::to_string(*size) + " bytes; the chip \"" +
            chip.name + "\" needs " + std::to_string(expected) + " (" +
            std::to_string(chip.pages()) + " pages of " + std::to_string(pageBytes) + " bytes); " +
            std::to_string(*size) + " bytes fit " + chipsOfSize(*size, pageBytes));
}

// Reads `count` bytes of the dump `name`; a dump that ends early (a pipe gives no size to
// check beforehand) throws.
void readDump(std::istream& dump, const std::string& name, char* bytes, std::size_t count,
              std::size_t page, const hw::ChipType& chip) {
    // A read that gets fewer bytes than asked sets the stream's fail state, so a page cut in the
    // middle is caught as well as one that is missing. Pages are counted from 0 in the message.
    dump.read(bytes, static_cast<std::streamsize>(count));
    if (!dump)
        throw DeviceSetupError("the dump " + name + " ends in page " + std::to_string(page) +
                               "; the chip \"" + chip.name + "\" has " +
                               std::to_string(chip.pages()) + " pages");
}

// Looks one byte past the last page without taking it. This is what catches a dump that is too
// long when it comes through a pipe, where no size was compared.
void checkDumpEnds(std::istream& dump, const std::string& name, const hw::ChipType& chip) {
    if (dump.peek() != std::char_traits<char>::eof())
        throw DeviceSetupError("the dump " + name + " is longer than the " +
                               std::to_string(chip.pages()) + " pages of the chip \"" + chip.name +
                               "\"");
}

// Opens a dump, "-" being standard input; a regular file's size is checked against the chip.
std::istream& openDump(const std::string& file, std::size_t pageBytes, const hw::ChipType& chip,
                       std::ifstream& opened) {
    // Standard input is read as it comes; its length shows only while reading, through readDump
    // and checkDumpEnds.
    if (file == kStandardStream) return std::cin;
    std::error_code failed;
    // A missing file is not a regular one either: it skips the size check and fails at the open
    // below.
    if (fs::is_regular_file(file, failed)) checkDumpSize(file, pageBytes, chip);
    opened.open(file, std::ios::binary);
    if (!opened) throw DeviceSetupError("cannot read the dump " + file);
    // The returned stream is the caller's own object, which must therefore outlive every use of
    // the reference.
    return opened;
}

// Puts each page together from one stream or two and writes it to the new image. Both inputs are
// opened, and regular files measured, before the image is begun.
void writeImportedImage(const NandOptions& options, const fs::path& image) {
    const hw::ChipType& chip = options.session.chip;
    // No --oob file means the dump holds whole 2112-byte pages, data and spare bytes in turn.
    const bool interleaved = options.oob.empty();
    std::ifstream dataFile;
    std::ifstream spareFile;
    std::istream& data = openDump(
        options.output, interleaved ? hw::kRawPageBytes : hw::kPageDataBytes, chip, dataFile);
    // In the interleaved case this is just another name for the data stream, and it is not read
    // separately.
    std::istream& spare =
        interleaved ? data : openDump(options.oob, hw::kPageSpareBytes, chip, spareFile);
    writeWholeFile(image, Placement::newName, [&](int fd, const fs::path& name) {
        // One buffer serves all pages. Each round fills it completely, 2048 bytes and then 64 when
        // split, or throws, so no bytes of the previous page get into the image.
        hw::RawPage page;
        auto* bytes = reinterpret_cast<char*>(page.data());
        for (std::size_t p = 0; p < chip.pages(); ++p) {
            if (interleaved) {
                readDump(data, options.output, bytes, hw::kRawPageBytes, p, chip);
            } else {
                readDump(data, options.output, bytes, hw::kPageDataBytes, p, chip);
                readDump(spare, options.oob, bytes + hw::kPageDataBytes, hw::kPageSpareBytes, p,
                         chip);
            }
            writeAll(fd, page.data(), page.size(), name);
        }
        // Checked inside the callback, so that a dump that is too long throws while writeWholeFile
        // is still at work and the import fails instead of reporting success.
        checkDumpEnds(data, options.output, chip);
        if (!interleaved) checkDumpEnds(spare, options.oob, chip);
    });
}

// Import makes a device: the folder too when it is missing (removed again should the import
// fail), with a line saying what was made.
void importDump(const NandOptions& options) {
    const fs::path& folder = options.session.deviceFolder;
    const hw::ChipType& chip = options.session.chip;
    // Both names would lead to the same std::cin, and the page loop would take data and spare
    // bytes from it in turn, which is the layout of a single dump and not of two.
    if (options.output == kStandardStream && options.oob == kStandardStream)
        throw DeviceSetupError("the dump and its spare areas cannot both come from standard input");
    std::error_code failed;
    // A link in the image's place counts as an image too, even if it points nowhere.
    if (fs::exists(fs::symlink_status(folder / kNandImageName, failed)))
        throw DeviceSetupError("the device folder " + folder.string() +
                               " has a NAND image already; import makes a new one and replaces "
                               "none");
    // Unlike the image test this one follows links, so a link to a folder will do as the device
    // folder.
    const bool folderExists = fs::exists(folder, failed);
    if (folderExists && !fs::is_directory(folder, failed))
        throw DeviceSetupError("the device folder " + folder.string() + " is not a folder");
    if (!folderExists) {
        fs::create_directories(folder, failed);
        if (failed)
            throw DeviceSetupError("cannot create the device folder " + folder.string() + ": " +
                                   failed.message());
        // Listed only when this import made the folder. Every way out below takes it off the list
        // again with keepLeftover.
        listLeftover(folder);
    }
    describeInterrupt("nand import stopped before the image was complete; no image is left");
    try {
        writeImportedImage(options, folder / kNandImageName);
        // Written after the image is complete, and only where the folder has no record; one that
        // is there is left as it is.
        if (!readChipRecord(folder)) writeChipRecord(folder, chip);
    } catch (...) {
        // Only a folder made by this import is removed; one that was there before keeps its other
        // files. The error code keeps a failed removal from throwing in place of the error that
        // brought us here.
        if (!folderExists) fs::remove_all(folder, failed);
        keepLeftover(folder);
        throw;
    }
    keepLeftover(folder);
    std::cerr << "tindral: made "
              << (folderExists ? "the NAND image of the device folder " : "the device folder ")
              << folder.string() << ": chip \"" << chip.name << "\", "
              << chip.pages() * hw::kRawPageBytes << " bytes from " << options.output << '\n';
}

// Import goes first, without a session, because the folder has no image to open until it is done.
int run(const NandOptions& options) {
    if (options.action == NandAction::importDump) {
        importDump(options);
        return kExitOk;
    }
    DeviceSession session(options.session, SessionKind::readOnly, std::cerr);
    // Export returns before readFlash: a raw dump needs no judgement of blocks or picture, and so
    // also works on a flash without a picture area.
    if (options.action == NandAction::exportDump) {
        exportDump(options);
        return kExitOk;
    }
    const FlashReport report = readFlash();
    if (options.action == NandAction::exportPicture) return exportPicture(report, options.output);
    if (options.json)
        printInfoJson(report, std::cout);
    else
        printInfo(report, std::cout);
    return kExitOk;
}

}  // namespace

int nandCommand(std::span<const std::string> arguments) {
    NandOptions options;
    return enterSubcommand(
        {"nand", usageText,
         [&](std::span<const std::string> given) {
             bool help = false;
             options = parse(given, help);
             return help;
         },
         [&] {
             // Interrupts are caught before any file or folder is made, so the texts set by
             // describeInterrupt further in have a handler to serve.
             catchInterrupts();
             int status = kExitOk;
             // failureOf gives a status only when run throws a failure; otherwise the status run
             // returned stands, which is how exit status 4 of export-picture gets through.
             return failureOf([&] { status = run(options); }, std::cerr).value_or(status);
         }},
        arguments);
}

}  // namespace emulator

#include "commands/nand_command.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>

#include "commands/subcommand_entry.h"
#include "device/chip_record.h"
#include "device/device_folder_setup.h"
#include "device/device_session.h"
#include "device/setup_failure.h"
#include "device/flash_reader.h"
#include "output/json_writer.h"
#include "platform/board.h"
#include "platform/png_file.h"

namespace emulator {
namespace {

namespace fs = std::filesystem;
namespace hw = platform::hw;

enum class NandAction { info, exportPicture, exportDump, importDump };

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
           "import makes the image of a device folder that has none.\n"
           "\n"
           "  --device DIR           the device folder (default ./device)\n"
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
    ArgumentReader reader(arguments.subspan(1));
    bool outputGiven = false;
    while (!reader.done()) {
        if (!reader.nextIsOption()) {
            if (outputGiven || options.action == NandAction::info)
                throw UsageError("unexpected argument '" + reader.positional() + "'");
            options.output = reader.positional();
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

std::string blockList(const std::vector<std::size_t>& blocks) {
    if (blocks.empty()) return "none";
    std::string text;
    for (std::size_t i = 0; i < blocks.size();) {
        std::size_t end = i;
        while (end + 1 < blocks.size() && blocks[end + 1] == blocks[end] + 1) ++end;
        if (!text.empty()) text += ", ";
        text += std::to_string(blocks[i]);
        if (end > i) text += "-" + std::to_string(blocks[end]);
        i = end + 1;
    }
    return text;
}

std::string runText(const BlockRun& run) {
    return run.first == run.last ? std::to_string(run.first)
                                 : std::to_string(run.first) + "-" + std::to_string(run.last);
}

// One line a run, its blocks in a column wide enough for the chip's highest numbers.
void printOwners(const std::vector<BlockRun>& runs, std::ostream& out) {
    out << "blocks:\n";
    std::size_t width = 0;
    for (const BlockRun& run : runs) width = std::max(width, runText(run).size());
    for (const BlockRun& run : runs) {
        const std::string blocks = runText(run);
        out << "  " << blocks << std::string(width - blocks.size() + 2, ' ') << describe(run.use)
            << '\n';
    }
}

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
    if (report.pictureArea.empty()) {
        out << "picture area: not found (" << report.areaProblem << ")\n";
        printOwners(report.owners, out);
        printNextUpdate(report, out);
        return;
    }
    out << "picture area: blocks " << blockList(report.pictureArea) << '\n';
    const StoredPicture& picture = *report.picture;
    out << "picture: " << picture.width << " x " << picture.height << ", " << picture.bytes()
        << " bytes, header " << (picture.plausible() ? "plausible" : "not plausible") << ", "
        << (picture.readable ? "every sector reads" : "a sector does not read") << '\n';
    const SectorCounts& sectors = report.sectors;
    out << "sectors: " << sectors.clean << " clean, " << sectors.corrected << " corrected, "
        << sectors.uncorrectable << " uncorrectable, " << sectors.erased << " erased\n";
    printOwners(report.owners, out);
    printNextUpdate(report, out);
}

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
        if (run.use.owner == OwnerKind::flashDisk)
            json.key("sectors_in_use").value(std::uint64_t{run.use.sectorsInUse});
        json.endObject();
    }
    json.endArray();
}

void writeNextUpdate(JsonWriter& json, const FlashReport& report) {
    json.key("next_update").beginObject();
    writeBlocks(json, "area", report.pictureArea);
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
    if (report.pictureArea.empty()) json.key("area_problem").value(report.areaProblem);
    writeNextUpdate(json, report);
    json.endObject();
    out << json.text() << '\n';
}

int exportPicture(const FlashReport& report, const std::string& file) {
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

// A file to write that must not exist yet: a dump is too precious to replace by accident.
int createOutput(const std::string& file) {
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        throw DeviceSetupError("cannot create " + file + ": " + std::strerror(errno) +
                               (errno == EEXIST ? " (tindral replaces no file)" : ""));
    return fd;
}

void writeBytes(int fd, const BYTE* bytes, std::size_t count, const std::string& file) {
    while (count > 0) {
        const ssize_t done = write(fd, bytes, count);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) throw DeviceSetupError("cannot write " + file + ": " + std::strerror(errno));
        bytes += done;
        count -= static_cast<std::size_t>(done);
    }
}

void exportDump(const NandOptions& options) {
    const hw::Board& board = hw::Board::instance();
    const std::size_t pages = board.chip().pages();
    const int data = createOutput(options.output);
    const int spare = options.oob.empty() ? -1 : createOutput(options.oob);
    try {
        for (std::size_t page = 0; page < pages; ++page) {
            const hw::RawPage raw = board.readPage(page);
            if (spare < 0) {
                writeBytes(data, raw.data(), raw.size(), options.output);
            } else {
                writeBytes(data, raw.data(), hw::kPageDataBytes, options.output);
                writeBytes(spare, raw.data() + hw::kPageDataBytes, hw::kPageSpareBytes,
                           options.oob);
            }
        }
    } catch (...) {
        close(data);
        unlink(options.output.c_str());
        if (spare >= 0) {
            close(spare);
            unlink(options.oob.c_str());
        }
        throw;
    }
    const bool closed = close(data) == 0 && (spare < 0 || close(spare) == 0);
    if (!closed) throw DeviceSetupError("cannot write " + options.output);
}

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
    for (const auto& chip : hw::kSupportedChips)
        if (chip.pages() * pageBytes == size)
            names += std::string(names.empty() ? "" : ", ") + "\"" + chip.name + "\"";
    return names.empty() ? "no supported chip" : "the chip " + names;
}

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

void importDump(const NandOptions& options) {
    const fs::path& folder = options.session.deviceFolder;
    const hw::ChipType& chip = options.session.chip;
    const bool interleaved = options.oob.empty();
    checkDumpSize(options.output, interleaved ? hw::kRawPageBytes : hw::kPageDataBytes, chip);
    if (!interleaved) checkDumpSize(options.oob, hw::kPageSpareBytes, chip);
    std::error_code failed;
    if (fs::exists(fs::symlink_status(folder / kNandImageName, failed)))
        throw DeviceSetupError("the device folder " + folder.string() +
                               " has a NAND image already; import makes a new one and replaces "
                               "none");
    if (fs::exists(folder, failed) && !fs::is_directory(folder, failed))
        throw DeviceSetupError("the device folder " + folder.string() + " is not a folder");
    fs::create_directories(folder, failed);
    if (failed) throw DeviceSetupError("cannot create the device folder " + folder.string());

    // Written under a name of its own and linked in whole, so no tindral sees a part of it.
    const fs::path image = folder / kNandImageName;
    const std::string partial = image.string() + ".import-" + std::to_string(getpid());
    const int fd = createOutput(partial);
    try {
        std::ifstream data(options.output, std::ios::binary);
        std::ifstream spare;
        if (!interleaved) spare.open(options.oob, std::ios::binary);
        hw::RawPage page;
        for (std::size_t p = 0; p < chip.pages(); ++p) {
            auto* bytes = reinterpret_cast<char*>(page.data());
            if (interleaved) {
                data.read(bytes, hw::kRawPageBytes);
            } else {
                data.read(bytes, hw::kPageDataBytes);
                spare.read(bytes + hw::kPageDataBytes, hw::kPageSpareBytes);
            }
            if (!data || (!interleaved && !spare))
                throw DeviceSetupError("cannot read the dump " + options.output);
            writeBytes(fd, page.data(), page.size(), partial);
        }
        if (close(fd) != 0) throw DeviceSetupError("cannot write " + partial);
    } catch (...) {
        close(fd);
        unlink(partial.c_str());
        throw;
    }
    const bool linked = link(partial.c_str(), image.c_str()) == 0;
    const int error = errno;
    unlink(partial.c_str());
    if (!linked)
        throw DeviceSetupError("cannot create " + image.string() + ": " + std::strerror(error));
    if (!readChipRecord(folder)) writeChipRecord(folder, chip);
}

int run(const NandOptions& options) {
    if (options.action == NandAction::importDump) {
        importDump(options);
        return kExitOk;
    }
    DeviceSession session(options.session, SessionKind::readOnly, std::cerr);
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
             int status = kExitOk;
             return failureOf([&] { status = run(options); }, std::cerr).value_or(status);
         }},
        arguments);
}

}  // namespace emulator

/*
 * Sets up and takes down one session on an emulated device. A constructor checks the folder and
 * image, picks the page store and passes it to start(), which prepares the files, brings up the
 * board and connects debug output, traces and the halt handler. From there a session ends either
 * in the destructor, which undoes the connections and removes what was placed, or in halt(), which
 * cleans up by hand and exits the process. The board, the debug log and the device root are
 * process-wide, so the destructor has to detach them from this object before its members go.
 */
#include "device/device_session.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <mutex>
#include <vector>

#include "device/chip_record.h"
#include "device/device_folder_setup.h"
#include "device/emulated_device.h"
#include "device/new_device_layout.h"
#include "device/scratch_folder.h"
#include "options/argument_reader.h"
#include "output/host_files.h"
#include "platform/debug_log.h"
#include "platform/device_folder.h"
#include "platform/device_manager.h"
#include "platform/nand_store.h"
#include "platform/text.h"

namespace emulator {
namespace {

namespace fs = std::filesystem;
namespace hw = platform::hw;

// Reads errno, so it must come straight after the failed call.
std::string systemMessage(const std::string& what, const fs::path& path) {
    return what + " " + path.string() + ": " + std::strerror(errno);
}

// nand.bin must be a regular file of its own: a link could make the run write someone else's
// file. False when there is none.
bool checkImageFile(const fs::path& image) {
    struct stat info {};
    // lstat looks at the link itself, so a dangling link is refused below and not taken for a
    // missing image.
    if (lstat(image.c_str(), &info) != 0) {
        if (errno == ENOENT) return false;
        throw DeviceSetupError(systemMessage("cannot examine the NAND image", image));
    }
    if (S_ISLNK(info.st_mode))
        throw DeviceSetupError("the NAND image " + image.string() +
                               " is a symbolic link; tindral uses only a regular file of the "
                               "device folder and does not follow links");
    if (!S_ISREG(info.st_mode))
        throw DeviceSetupError("the NAND image " + image.string() + " is not a regular file");
    return true;
}

// A run that writes the flash writes nand.bin itself: a file without write permission (which
// the device's own files would refuse, for root too) or with further hard links (one of which
// may lie outside the folder) is refused.
void checkImageWritable(const fs::path& image) {
    struct stat info {};
    if (stat(image.c_str(), &info) != 0)
        throw DeviceSetupError(systemMessage("cannot examine the NAND image", image));
    // Root passes access() whatever the mode bits say, hence the separate look at S_IWUSR;
    // access() covers a file of another owner and a read-only file system.
    if ((info.st_mode & S_IWUSR) == 0 || access(image.c_str(), W_OK) != 0)
        throw DeviceSetupError("the NAND image " + image.string() +
                               " is read-only; a run that writes the flash needs write permission "
                               "on it (--snapshot works on a copy-on-write view)");
    if (info.st_nlink > 1)
        throw DeviceSetupError("the NAND image " + image.string() + " has " +
                               std::to_string(info.st_nlink) +
                               " hard links; a run would change them all (--snapshot works on a "
                               "copy-on-write view)");
}

// Writes the new image's bytes: erased blocks, with `written` in their places.
void writeNewImage(int fd, const hw::ChipType& chip,
                   const std::map<std::size_t, hw::RawPage>& written, const fs::path& file) {
    // One block is held in memory at a time, and `next` moves through the map once: its keys are
    // page numbers in ascending order, so the pages of block b are next in line when b is reached.
    // If a block had 64 pages, page 130 would go to block 2 (130 / 64), at page 2 of the buffer
    // (130 % 64).
    std::vector<unsigned char> block(hw::kRawPageBytes * hw::kPagesPerBlock);
    auto next = written.begin();
    for (std::size_t b = 0; b < chip.blocks; ++b) {
        // The buffer still holds the previous block's pages, so it is set back to erased.
        std::fill(block.begin(), block.end(), 0xFF);
        for (; next != written.end() && next->first / hw::kPagesPerBlock == b; ++next)
            std::copy(next->second.begin(), next->second.end(),
                      block.begin() + static_cast<std::ptrdiff_t>(next->first % hw::kPagesPerBlock *
                                                                  hw::kRawPageBytes));
        writeAll(fd, block.data(), block.size(), file);
    }
}

// A new image appears whole (host_files.h), so that another tindral never finds a part of one;
// one that another tindral made meanwhile is as good.
void createImage(const fs::path& image, const hw::ChipType& chip, ImageLayout layout) {
    std::map<std::size_t, hw::RawPage> written;
    // The pages are worked out before the file is begun, so a failure here leaves no image behind.
    try {
        if (layout == ImageLayout::shared) written = newDevicePages(chip);
    } catch (const std::runtime_error& error) {
        throw DeviceSetupError(error.what());
    }
    try {
        writeWholeFile(image, Placement::newName, [&](int fd, const fs::path& name) {
            writeNewImage(fd, chip, written, name);
        });
    } catch (const FileExists&) {
    }
}

// False when there is no folder at all.
bool checkDeviceFolder(const fs::path& folder) {
    std::error_code failed;
    const fs::file_status status = fs::status(folder, failed);
    if (!fs::exists(status)) return false;
    if (!fs::is_directory(status))
        throw DeviceSetupError("the device folder " + folder.string() + " is not a folder");
    return true;
}

}  // namespace

std::string missingDevice(const fs::path& folder, bool folderExists) {
    const std::string make =
        "; make one with --create (or tindral run), or import a dump with "
        "tindral nand import";
    if (!folderExists) return "there is no device folder " + folder.string() + make;
    return "the device folder " + folder.string() + " has no NAND image " + kNandImageName + make;
}

fs::path existingImage(const fs::path& folder) {
    const bool folderExists = checkDeviceFolder(folder);
    const fs::path image = folder / kNandImageName;
    if (!folderExists || !checkImageFile(image))
        throw DeviceSetupError(missingDevice(folder, folderExists));
    return image;
}

namespace {

// Makes what a new device needs before its chip is used: the folder and its image.
void makeDevice(const fs::path& folder, const hw::ChipType& chip, ImageLayout layout,
                bool folderExists, std::ostream& errors) {
    std::error_code failed;
    fs::create_directories(folder, failed);
    if (failed)
        throw DeviceSetupError("cannot create the device folder " + folder.string() + ": " +
                               failed.message());
    createImage(folder / kNandImageName, chip, layout);
    errors << "tindral: made "
           << (folderExists ? "the NAND image of the device folder " : "the device folder ")
           << folder.string() << ": chip \"" << chip.name << "\", "
           << chip.pages() * hw::kRawPageBytes << " bytes of flash, "
           << (layout == ImageLayout::shared ? "with the boot loader, the OS image and flash-disk "
                                               "sectors\n"
                                             : "erased\n");
}

// Device debug output on standard error, every line labelled as the device's.
class LabelledErrors {
  public:
    // A label is added when a line's first character arrives, not when the line before it ends, so
    // a closing newline leaves no bare label behind.
    void operator()(std::string_view text) {
        std::string out;
        for (char c : text) {
            if (c == '\r') continue;
            if (atLineStart_) out += "device: ";
            out += c;
            atLineStart_ = c == '\n';
        }
        std::cerr << out << std::flush;
    }

  private:
    // Kept between calls, since a line may arrive in pieces: "ab" and then "c\nd" come out as
    // "device: abc" and "device: d".
    bool atLineStart_ = true;
};

}  // namespace

// chip_ holds a starting value until chooseChip replaces it; nothing reads it before then.
DeviceSession::DeviceSession(const EmulatorOptions& options, SessionKind kind, std::ostream& errors)
    : options_(options), kind_(kind), errors_(errors), chip_(hw::kChipEcDa) {
    const fs::path& folder = options_.deviceFolder;
    const fs::path image = folder / kNandImageName;
    // True only for a program run without --snapshot. It decides the kind of lock, the write
    // checks and the store together, and these must agree: a shared lock with a writable store
    // would let two runs change one image.
    const bool writesFolder = kind_ == SessionKind::program && !options_.snapshot;
    const bool folderExists = checkDeviceFolder(folder);
    const bool imageExists = folderExists && checkImageFile(image);
    if (!imageExists && !options_.createDevice)
        throw DeviceSetupError(missingDevice(folder, folderExists));
    const std::optional<hw::ChipType> recorded =
        folderExists ? readChipRecord(folder) : std::nullopt;
    chip_ = chooseChip(recorded, options_.chipGiven ? std::optional(options_.chip) : std::nullopt,
                       options_.chip);
    // Checked before makeDevice, so a fault plan that does not fit the chip leaves no new device
    // behind.
    checkFaultsFit(options_.faults, chip_);
    if (!imageExists) makeDevice(folder, chip_, options_.layout, folderExists, errors_);

    // The lock lies on the image file itself, which therefore has to exist by now.
    lock_.emplace(image, writesFolder ? DeviceAccess::exclusive : DeviceAccess::shared);
    // Looked at again because the first check came before the lock, when another process could
    // still replace the file.
    checkImageFile(image);
    if (writesFolder) checkImageWritable(image);

    // A snapshot or a reader sees the image through a copy-on-write overlay: whatever the chip
    // is made to write stays in memory and the file is opened read-only.
    std::unique_ptr<hw::PageStore> store;
    try {
        if (writesFolder) {
            store = std::make_unique<hw::ImageStore>(image.string(), chip_.pages());
        } else {
            store = std::make_unique<hw::OverlayStore>(std::make_unique<hw::ImageStore>(
                image.string(), chip_.pages(), hw::ImageAccess::ReadOnly));
        }
    } catch (const hw::ImageError& error) {
        throw DeviceSetupError(error.what());
    }
    // Written when no record was found and this session may write the folder or found no image at
    // its start; a reader leaves an existing device without a record as it is.
    if (!recorded && (writesFolder || !imageExists)) writeChipRecord(folder, chip_);

    root_ = folder;
    start(std::move(store));
    // Installed last, so that an interrupt finds the session fully set up. A read-only session
    // installs none.
    if (kind_ == SessionKind::program) interrupt_.emplace([this] { interrupt(); });
}

// The sweep that forked this process ends its runs itself when it is interrupted.
DeviceSession::DeviceSession(const EmulatorOptions& options, const FlashOverlay& overlay,
                             std::ostream& errors)
    : options_(options),
      kind_(SessionKind::program),
      errors_(errors),
      chip_(options.chip),
      root_(options.deviceFolder),
      delta_(overlay.delta) {
    if (!checkDeviceFolder(root_)) throw DeviceSetupError(missingDevice(root_, false));
    if (!checkImageFile(overlay.base))
        throw DeviceSetupError("there is no NAND image " + overlay.base.string());
    checkFaultsFit(options_.faults, chip_);
    std::unique_ptr<hw::OverlayStore> store;
    try {
        store = std::make_unique<hw::OverlayStore>(std::make_unique<hw::ImageStore>(
            overlay.base.string(), chip_.pages(), hw::ImageAccess::ReadOnly));
        // The first session of a copy has no delta yet and starts from the base image alone.
        if (fs::exists(delta_)) store->loadDelta(delta_.string());
    } catch (const hw::ImageError& error) {
        throw DeviceSetupError(error.what());
    }
    // Taken while the store is still owned here, because start() moves it on. A non-null overlay_
    // also tells halt() that this is a sweep's run.
    overlay_ = store.get();
    start(std::move(store));
}

// Common end of both constructors. The snapshot copy comes first because it changes root_:
// prepareDeviceFolder then creates folders and pictures in the copy and not in the user's device.
// Read-only sessions skip both steps.
void DeviceSession::start(std::unique_ptr<hw::PageStore> store) {
    try {
        if (kind_ == SessionKind::program && options_.snapshot) makeSnapshotRoot();
        configureStores(options_.faults);
        if (kind_ == SessionKind::program)
            prepareDeviceFolder(root_, platform::toUtf16(options_.programPath), options_.screen);
    } catch (...) {
        // A constructor that throws gets no destructor call, so the copy has to be removed here.
        removeScratch();
        throw;
    }
    bringUpDevice(options_, chip_, std::move(store));
    platform::DeviceManager::refuseLoading(options_.faults.noDriver);
    openDebugOutput();
    openTrace();
    hw::Board::instance().setHaltHandler([this](const hw::Halt& stop) { halt(stop); });
}

// The order counts. Interrupts go first, so that none can call halt() on a session being taken
// down. The board's handler and traces and the debug log's writer may refer to this object and are
// detached before its members die. Placed files are removed while the scratch folder that may
// contain them still exists. lock_ is a member and is released after this body, so the device
// folder stays locked during the cleanup.
DeviceSession::~DeviceSession() {
    interrupt_.reset();
    describeInterrupt("the run had ended; tindral was closing");
    hw::Board::instance().setHaltHandler(nullptr);
    hw::Board::instance().setAccessTrace(nullptr);
    hw::Board::instance().setOperationTrace(nullptr);
    platform::DeviceManager::refuseLoading(false);
    removePlacedFiles();
    platform::DebugLog::writeTo({});
    // With a snapshot the root is the scratch folder, which the next step deletes.
    if (!scratch_.empty()) platform::DeviceFolder::setRoot({});
    removeScratch();
}

// A copy that cannot be made whole (a full $TMPDIR) is removed with what it has.
void DeviceSession::makeSnapshotRoot() {
    // Stored in scratch_ before the copying starts, so that start() can remove a partial copy.
    scratch_ = makeScratchFolder("tindral-snapshot");
    copyDeviceFiles(root_, scratch_);
    root_ = scratch_;
}

void DeviceSession::removeScratch() {
    if (scratch_.empty()) return;
    std::error_code failed;
    fs::remove_all(scratch_, failed);
    keepLeftover(scratch_);
    scratch_.clear();
}

// The power is cut between two of the board's accesses; the halt then ends the run as any
// power cut does. A halt already under way ends it by itself.
void DeviceSession::interrupt() {
    if (const std::optional<hw::Halt> cut = hw::Board::instance().cutPower())
        halt({cut->kind, "interrupted: " + cut->description});
    // Reached when cutPower() gave nothing: the thread waits here for the halt under way to end
    // the process, since a [[noreturn]] function must not return.
    for (;;) pause();
}

void DeviceSession::openTrace() {
    if (!options_.traceFile.empty()) {
        trace_.open(options_.traceFile, std::ios::trunc);
        if (!trace_) throw DeviceSetupError("cannot write the trace file " + options_.traceFile);
        // The board gets a pointer to this member, which is why halt() and the destructor withdraw
        // it.
        hw::Board::instance().setAccessTrace(&trace_);
    }
    if (!options_.operationTraceFile.empty()) {
        operationTrace_.open(options_.operationTraceFile, std::ios::trunc);
        if (!operationTrace_)
            throw DeviceSetupError("cannot write the trace file " + options_.operationTraceFile);
        hw::Board::instance().setOperationTrace(&operationTrace_);
    }
}

void DeviceSession::onHalt(std::function<void(int, const std::string&)> report) {
    haltReport_ = std::move(report);
}

void DeviceSession::saveOverlay() {
    // overlay_ is null in a session made by the other constructor, so this must not be called
    // there.
    try {
        overlay_->saveDelta(delta_.string());
    } catch (const hw::ImageError& error) {
        throw DeviceSetupError(error.what());
    }
}

// std::_Exit runs no destructors and flushes no streams, so the parts of the teardown that outlast
// the process are done by hand: streams are flushed, placed files and the scratch folder deleted.
// The lock goes with the process. The subcommand's report comes first, while the session is still
// whole.
void DeviceSession::halt(const hw::Halt& stop) {
    const int status =
        stop.kind == hw::Halt::Kind::PowerCut ? kExitPowerCut : kExitDeviceSetupFailed;
    if (haltReport_) haltReport_(status, stop.description);
    errors_ << "tindral: " << stop.description << '\n';
    if (options_.verbose) reportVerbose(std::cout);
    hw::Board::instance().setAccessTrace(nullptr);
    hw::Board::instance().setOperationTrace(nullptr);
    trace_.flush();
    operationTrace_.flush();
    log_.flush();
    removePlacedFiles();
    removeScratch();
    // The leftovers a sweep's run inherited (the sweep's own folder, its other runs) are the
    // sweep's to remove.
    if (overlay_ == nullptr) removeLeftovers();
    flushStandardOutput();
    std::_Exit(status);
}

void DeviceSession::openDebugOutput() {
    // quiet wins over a log file: with both options set the file is not even opened.
    if (options_.quiet) {
        platform::DebugLog::writeTo([](std::string_view) {});
    } else if (!options_.logFile.empty()) {
        log_.open(options_.logFile, std::ios::binary | std::ios::trunc);
        if (!log_) throw DeviceSetupError("cannot write the log file " + options_.logFile);
        platform::DebugLog::writeTo([this](std::string_view text) { log_ << text << std::flush; });
    } else {
        platform::DebugLog::writeTo(LabelledErrors{});
    }
}

// The file need not exist yet, or ever: removePlacedFiles passes over missing ones, such as a
// ".tmp" that the program did not write.
void DeviceSession::removeAtEnd(const fs::path& file) {
    listLeftover(file);
    placed_.push_back(file);
}

void DeviceSession::removePlacedFiles() {
    for (const fs::path& file : placed_) {
        // Error codes are used in place of exceptions, since the destructor calls this and one
        // file's failure must not stop the rest.
        std::error_code failed;
        // symlink_status sees a dangling link as present, and fs::remove deletes the link and not
        // its target.
        if (!fs::exists(fs::symlink_status(file, failed))) continue;
        fs::remove(file, failed);
        if (failed)
            errors_ << "tindral: cannot remove " << file.string() << ": " << failed.message()
                    << '\n';
        keepLeftover(file);
    }
    placed_.clear();
}

void DeviceSession::reportVerbose(std::ostream& out) const {
    const hw::Board& board = hw::Board::instance();
    const hw::Counters counters = board.counters();
    out << "board: " << counters.registerAccesses << " register accesses, " << counters.statusPolls
        << " status polls, " << counters.pagesRead << " pages read, " << counters.programsStarted
        << " programs started, " << counters.pagesProgrammed << " pages programmed, "
        << counters.erasesStarted << " erases started, " << counters.blocksErased
        << " blocks erased\n";
    const hw::Wear wear = board.wear();
    // Both pairs hold the count first and then the page or block it belongs to.
    const auto [programs, page] = wear.mostProgrammedPage();
    const auto [erases, block] = wear.mostErasedBlock();
    out << "board: at most " << programs << " programs of one page since its erase (page " << page
        << "; the chip allows " << board.chip().partialProgramLimit << "), at most " << erases
        << " erases of one block (block " << block << ")\n";
    const auto violations = board.violations();
    out << "checker: " << violations.size() << " protocol violations\n";
    for (const hw::Violation& violation : violations)
        out << "checker: " << hw::toString(violation.kind) << ": " << violation.description << '\n';
}

}  // namespace emulator

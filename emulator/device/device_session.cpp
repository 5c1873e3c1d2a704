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
#include "options/argument_reader.h"
#include "device/device_folder_setup.h"
#include "device/emulated_device.h"
#include "device/new_device_layout.h"
#include "device/scratch_folder.h"
#include "platform/debug_log.h"
#include "platform/device_folder.h"
#include "platform/device_manager.h"
#include "platform/nand_store.h"
#include "platform/text.h"

namespace emulator {
namespace {

namespace fs = std::filesystem;
namespace hw = platform::hw;

std::string systemMessage(const std::string& what, const fs::path& path) {
    return what + " " + path.string() + ": " + std::strerror(errno);
}

// nand.bin must be a regular file of its own: a link could make the run write someone else's
// file. False when there is none.
bool checkImageFile(const fs::path& image) {
    struct stat info {};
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

void writeAll(int fd, const std::vector<unsigned char>& bytes, const fs::path& file) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) throw DeviceSetupError(systemMessage("cannot write", file));
        done += static_cast<std::size_t>(written);
    }
}

// Writes the new image's bytes: erased blocks, with `written` in their places.
void writeNewImage(int fd, const hw::ChipType& chip,
                   const std::map<std::size_t, hw::RawPage>& written, const fs::path& file) {
    std::vector<unsigned char> block(hw::kRawPageBytes * hw::kPagesPerBlock);
    auto next = written.begin();
    for (std::size_t b = 0; b < chip.blocks; ++b) {
        std::fill(block.begin(), block.end(), 0xFF);
        for (; next != written.end() && next->first / hw::kPagesPerBlock == b; ++next)
            std::copy(next->second.begin(), next->second.end(),
                      block.begin() + static_cast<std::ptrdiff_t>(next->first % hw::kPagesPerBlock *
                                                                  hw::kRawPageBytes));
        writeAll(fd, block, file);
    }
}

// A new image appears whole: it is written under a name of its own and then linked in, so that
// another tindral never finds a part of one.
void createImage(const fs::path& image, const hw::ChipType& chip, ImageLayout layout) {
    std::map<std::size_t, hw::RawPage> written;
    try {
        if (layout == ImageLayout::shared) written = newDevicePages(chip);
    } catch (const std::runtime_error& error) {
        throw DeviceSetupError(error.what());
    }
    const fs::path partial = image.string() + ".new-" + std::to_string(getpid());
    const int fd = open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) throw DeviceSetupError(systemMessage("cannot create the NAND image", partial));
    try {
        writeNewImage(fd, chip, written, partial);
        if (close(fd) != 0) throw DeviceSetupError(systemMessage("cannot write", partial));
    } catch (...) {
        close(fd);
        unlink(partial.c_str());
        throw;
    }
    const bool linked = link(partial.c_str(), image.c_str()) == 0 || errno == EEXIST;
    const int linkError = errno;
    unlink(partial.c_str());
    if (!linked) {
        errno = linkError;
        throw DeviceSetupError(systemMessage("cannot create the NAND image", image));
    }
}

void makeDeviceFolder(const fs::path& folder) {
    std::error_code failed;
    const fs::file_status status = fs::status(folder, failed);
    if (fs::exists(status) && !fs::is_directory(status))
        throw DeviceSetupError("the device folder " + folder.string() + " is not a folder");
    if (fs::exists(status)) return;
    fs::create_directories(folder, failed);
    if (failed)
        throw DeviceSetupError("cannot create the device folder " + folder.string() + ": " +
                               failed.message());
}

void requireDeviceFolder(const fs::path& folder) {
    std::error_code failed;
    const fs::file_status status = fs::status(folder, failed);
    if (!fs::exists(status)) throw DeviceSetupError("there is no device folder " + folder.string());
    if (!fs::is_directory(status))
        throw DeviceSetupError("the device folder " + folder.string() + " is not a folder");
}

// Device debug output on standard error, every line labelled as the device's.
class LabelledErrors {
  public:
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
    bool atLineStart_ = true;
};

}  // namespace

fs::path existingImage(const fs::path& folder) {
    requireDeviceFolder(folder);
    const fs::path image = folder / kNandImageName;
    if (!checkImageFile(image))
        throw DeviceSetupError("the device folder " + folder.string() + " has no NAND image " +
                               kNandImageName);
    return image;
}

DeviceSession::DeviceSession(const EmulatorOptions& options, SessionKind kind, std::ostream& errors)
    : options_(options), kind_(kind), errors_(errors), chip_(hw::kChipEcDa) {
    const fs::path& folder = options_.deviceFolder;
    const fs::path image = folder / kNandImageName;
    const bool writesFolder = kind_ == SessionKind::program && !options_.snapshot;
    if (writesFolder)
        makeDeviceFolder(folder);
    else
        requireDeviceFolder(folder);

    const bool imageExists = checkImageFile(image);
    if (!imageExists && !writesFolder)
        throw DeviceSetupError("the device folder " + folder.string() + " has no NAND image " +
                               kNandImageName);
    const std::optional<hw::ChipType> recorded = readChipRecord(folder);
    chip_ = chooseChip(recorded, options_.chipGiven ? std::optional(options_.chip) : std::nullopt,
                       options_.chip);
    checkFaultsFit(options_.faults, chip_);
    if (!imageExists) createImage(image, chip_, options_.layout);

    lock_.emplace(image, writesFolder ? DeviceAccess::exclusive : DeviceAccess::shared);
    checkImageFile(image);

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
    if (writesFolder && !recorded) writeChipRecord(folder, chip_);

    root_ = folder;
    if (kind_ == SessionKind::program && options_.snapshot) makeSnapshotRoot();
    start(std::move(store));
}

DeviceSession::DeviceSession(const EmulatorOptions& options, const FlashOverlay& overlay,
                             std::ostream& errors)
    : options_(options),
      kind_(SessionKind::program),
      errors_(errors),
      chip_(options.chip),
      root_(options.deviceFolder),
      delta_(overlay.delta) {
    requireDeviceFolder(root_);
    if (!checkImageFile(overlay.base))
        throw DeviceSetupError("there is no NAND image " + overlay.base.string());
    checkFaultsFit(options_.faults, chip_);
    std::unique_ptr<hw::OverlayStore> store;
    try {
        store = std::make_unique<hw::OverlayStore>(std::make_unique<hw::ImageStore>(
            overlay.base.string(), chip_.pages(), hw::ImageAccess::ReadOnly));
        if (fs::exists(delta_)) store->loadDelta(delta_.string());
    } catch (const hw::ImageError& error) {
        throw DeviceSetupError(error.what());
    }
    overlay_ = store.get();
    start(std::move(store));
}

void DeviceSession::start(std::unique_ptr<hw::PageStore> store) {
    configureStores(options_.faults);
    if (kind_ == SessionKind::program)
        prepareDeviceFolder(root_, platform::toUtf16(options_.programPath), options_.screen);
    bringUpDevice(options_, chip_, std::move(store));
    platform::DeviceManager::refuseLoading(options_.faults.noDriver);
    openDebugOutput();
    openTrace();
    hw::Board::instance().setHaltHandler([this](const hw::Halt& stop) { halt(stop); });
}

DeviceSession::~DeviceSession() {
    hw::Board::instance().setHaltHandler(nullptr);
    hw::Board::instance().setAccessTrace(nullptr);
    platform::DeviceManager::refuseLoading(false);
    removePlacedFiles();
    platform::DebugLog::writeTo({});
    if (scratch_) {
        platform::DeviceFolder::setRoot({});
        scratch_.reset();
    }
}

void DeviceSession::makeSnapshotRoot() {
    scratch_.emplace("tindral-snapshot");
    copyDeviceFiles(root_, scratch_->path());
    root_ = scratch_->path();
}

void DeviceSession::openTrace() {
    if (options_.traceFile.empty()) return;
    trace_.open(options_.traceFile, std::ios::trunc);
    if (!trace_) throw DeviceSetupError("cannot write the trace file " + options_.traceFile);
    hw::Board::instance().setAccessTrace(&trace_);
}

void DeviceSession::onHalt(std::function<void(int, const std::string&)> report) {
    haltReport_ = std::move(report);
}

void DeviceSession::saveOverlay() {
    try {
        overlay_->saveDelta(delta_.string());
    } catch (const hw::ImageError& error) {
        throw DeviceSetupError(error.what());
    }
}

void DeviceSession::halt(const hw::Halt& stop) {
    const int status =
        stop.kind == hw::Halt::Kind::PowerCut ? kExitPowerCut : kExitDeviceSetupFailed;
    if (haltReport_) haltReport_(status, stop.description);
    errors_ << "tindral: " << stop.description << '\n';
    if (options_.verbose) reportVerbose(std::cout);
    hw::Board::instance().setAccessTrace(nullptr);
    trace_.flush();
    log_.flush();
    removePlacedFiles();
    if (scratch_) scratch_->remove();
    std::cout.flush();
    std::cerr.flush();
    errors_.flush();
    std::fflush(nullptr);
    std::_Exit(status);
}

void DeviceSession::openDebugOutput() {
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

void DeviceSession::removeAtEnd(const fs::path& file) { placed_.push_back(file); }

void DeviceSession::removePlacedFiles() {
    for (const fs::path& file : placed_) {
        std::error_code failed;
        if (!fs::exists(fs::symlink_status(file, failed))) continue;
        fs::remove(file, failed);
        if (failed)
            errors_ << "tindral: cannot remove " << file.string() << ": " << failed.message()
                    << '\n';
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

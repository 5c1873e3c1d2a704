// One device session, the path every subcommand takes: the device folder is checked and locked,
// its chip chosen from the record and --chip, its NAND image opened (on a copy-on-write view
// for --snapshot and for read-only sessions), the platform brought up with the fault plan, and
// the device's debug output sent where the options say. A subcommand then chooses the input
// (a script, the steps of an update, the driver's reading code) and the report.
//
// Only an existing device is used unless the options ask to create one (the line saying what
// was made goes to `errors`). A session that is set up holds the folder's lock until it is
// destroyed; files it placed on the device are removed then, and also when the board halts
// (power cut, image I/O error, an interrupt of the process, which cuts the power), after which
// the process ends with status 5 or 1.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "device/device_lock.h"
#include "device/interrupts.h"
#include "options/exit_status.h"
#include "options/options.h"
#include "platform/board.h"
#include "platform/nand_store.h"

namespace emulator {

// Why there is no device to use: no `folder` (`folderExists` false) or no NAND image in it, and
// how to make one.
std::string missingDevice(const std::filesystem::path& folder, bool folderExists);

enum class SessionKind {
    // The program runs on the device and may write it.
    program,
    // Only the flash is read; the folder must exist and nothing in it is written.
    readOnly,
};

// The flash of a session that runs on a copy of a device rather than on the device: a
// copy-on-write overlay over the device's image, which is only read, starting from what the
// copy's earlier sessions left in `delta`.
struct FlashOverlay {
    std::filesystem::path base;   // the device's nand.bin
    std::filesystem::path delta;  // loaded when it exists; saveOverlay() writes it
};

// The nand.bin of an existing device folder, a regular file. Throws DeviceSetupError.
std::filesystem::path existingImage(const std::filesystem::path& folder);

class DeviceSession {
  public:
    // Throws DeviceSetupError (status 1) or UsageError (status 2, faults the chip does not
    // have). Messages for the user go to `errors`.
    DeviceSession(const EmulatorOptions& options, SessionKind kind, std::ostream& errors);
    // A session of the program on a device copy that a sweep prepared (its files copied to
    // options.deviceFolder, options.chip chosen) in a process it forked for the run: the sweep
    // holds the device's lock, so this session takes none and writes no chip record.
    DeviceSession(const EmulatorOptions& options, const FlashOverlay& overlay,
                  std::ostream& errors);
    ~DeviceSession();
    DeviceSession(const DeviceSession&) = delete;
    DeviceSession& operator=(const DeviceSession&) = delete;

    const EmulatorOptions& options() const { return options_; }
    const platform::hw::ChipType& chip() const { return chip_; }
    // The host folder that is the device's root: the device folder, or the session's private
    // copy of it for --snapshot.
    const std::filesystem::path& root() const { return root_; }
    int timeoutMs() const { return options_.timeoutSeconds * 1000; }

    // `file` (a host path inside the device) is removed when the session ends, however it ends.
    void removeAtEnd(const std::filesystem::path& file);
    // What the subcommand reports when the board halts (`what` names the operation cut or the
    // store's error), before the session's own line saying so, after which the process ends
    // with `status`, kExitPowerCut or kExitDeviceSetupFailed. Runs on the thread that made the
    // access.
    void onHalt(std::function<void(int status, const std::string& what)> report);
    // The overlay's flash (a FlashOverlay session only), and its saving into the delta; throws
    // DeviceSetupError.
    const platform::hw::OverlayStore& overlay() const { return *overlay_; }
    void saveOverlay();
    // With -v: the board's counters, the highest program count of a page since its erase, and
    // the protocol checker's findings.
    void reportVerbose(std::ostream& out) const;

  private:
    void start(std::unique_ptr<platform::hw::PageStore> store);
    void openDebugOutput();
    void openTrace();
    void makeSnapshotRoot();
    void removeScratch();
    [[noreturn]] void halt(const platform::hw::Halt& halt);
    [[noreturn]] void interrupt();
    void removePlacedFiles();

    EmulatorOptions options_;
    SessionKind kind_;
    std::ostream& errors_;
    platform::hw::ChipType chip_;
    std::filesystem::path root_;
    std::optional<DeviceLock> lock_;
    std::ofstream log_;
    std::ofstream trace_;
    std::ofstream operationTrace_;
    std::vector<std::filesystem::path> placed_;
    // The private copy of the device folder (without its image) that --snapshot runs on.
    std::filesystem::path scratch_;
    std::function<void(int, const std::string&)> haltReport_;
    platform::hw::OverlayStore* overlay_ = nullptr;
    std::filesystem::path delta_;
    // An interrupt (SIGINT, SIGTERM, SIGHUP) cuts the power while the session lives.
    std::optional<InterruptAction> interrupt_;
};

}  // namespace emulator

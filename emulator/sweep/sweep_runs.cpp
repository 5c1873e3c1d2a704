/*
 * Runs each update of a sweep in a forked child and brings its outcome back through a pipe. The
 * child opens a session on the device copy and takes the update's steps; then it saves its flash
 * to the copy's delta or, when its chain is done, checks the flash and removes the copy. It sends
 * its report last and exits at once. The parent keeps the pid and the pipe's read end for
 * finishRun, which reads the report or builds an outcome from the wait status. Runs on one copy
 * must follow one another, since each starts from the delta saved before it.
 */
#include "sweep/sweep_runs.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <utility>

#include "device/device_files.h"
#include "device/device_session.h"
#include "device/device_setup_error.h"
#include "output/host_files.h"
#include "output/json_escape.h"
#include "platform/board.h"
#include "platform/debug_log.h"
#include "platform/device_folder.h"
#include "platform/text.h"
#include "program/program_run.h"
#include "program/update_steps.h"
#include "sweep/sweep_checks.h"
#include "sweep/sweep_run_report.h"

namespace emulator {

namespace fs = std::filesystem;
namespace hw = platform::hw;

namespace {

// A child that has not ended this long after it started is stopped (its steps wait up to the
// timeout each, and an update has a handful of them).
constexpr unsigned kRunGuardTimeouts = 6;

// Takes each character and drops it. Returning the character instead of end-of-file tells the
// stream that the write succeeded, so it never goes into a failed state.
class NullBuffer : public std::streambuf {
  protected:
    int overflow(int c) override { return c; }
};

// Counts page programs and block erases alike as one operation each: 3 pages and 1 block make 4.
std::size_t completedOperations() {
    const hw::Counters counters = hw::Board::instance().counters();
    return counters.pagesProgrammed + counters.blocksErased;
}

// One run in its child: a session on the device copy with the user's faults (and the chain's
// power cut), the picture put into "\Storage Card", the update's steps, and the end of the
// child.
class ChildRun {
  public:
    ChildRun(const SweepDevice& device, const DeviceCopy& copy, const CutChain* chain,
             const CheckBasis* basis, int fd)
        : device_(device), copy_(copy), chain_(chain), basis_(basis), fd_(fd) {}

    [[noreturn]] void run() {
        // With a timeout of 10 s the alarm comes after 60 s. Its signal ends the child before it
        // can report, and finishRun then names the signal from the wait status.
        alarm(static_cast<unsigned>(device_.options.timeoutSeconds) * kRunGuardTimeouts);
        platform::DebugLog::writeTo([](std::string_view) {});
        try {
            update();
        } catch (const std::exception& error) {
            outcome_.status = kExitDeviceSetupFailed;
            outcome_.problem = error.what();
            // Keeps report() from saving this run's flash over the copy's delta.
            flashUsable_ = false;
        }
        report();
        _exit(outcome_.status);
    }

  private:
    void update() {
        EmulatorOptions options = device_.options;
        // The options are this run's own copy, so pointing them at the device copy leaves the
        // shared ones unchanged.
        options.deviceFolder = copy_.root;
        options.quiet = true;
        if (chain_ != nullptr) options.faults.plan.powerCut = chain_->powerCut();
        session_.emplace(options, FlashOverlay{device_.image, copy_.delta()}, discarded_);
        // Set once the session exists, because report() and check() use `session_` without a test
        // of their own when this is true.
        flashUsable_ = true;
        // A power cut or an image error: the session ends the child after this report.
        session_->onHalt([this](int status, const std::string& what) {
            // The outcome must be complete before report(), which does not return.
            outcome_.status = status;
            outcome_.problem = what;
            outcome_.operations = completedOperations();
            outcome_.cutAt = hw::Board::instance().nandTime().now;
            report();
        });
        const std::string picturePath =
            placeOnStorageCard(*session_, device_.pictureName,
                               [&](const fs::path& host) { copyToNewFile(device_.picture, host); });

        ProgramRun program([this](int code) -> int {
            outcome_.status = kExitUpdateFailed;
            outcome_.problem = "the program ended itself (exit code " + std::to_string(code) + ")";
            report();
            _exit(kExitUpdateFailed);
        });
        const UpdateSteps steps =
            takeUpdateSteps(program, picturePath, false, session_->timeoutMs(), discarded_);
        // The steps are done, so the handler above, which reports a failed update, must no longer
        // act when the program ends.
        program.forgetSelfExit();
        outcome_.messages = steps.messages;
        outcome_.problem = steps.problem;
        outcome_.operations = completedOperations();
        outcome_.status = steps.succeeded ? kExitOk : kExitUpdateFailed;
        if (!program.ended()) {
            outcome_.problem = "the program does not end";
            // The flash of a program that is still running is neither saved nor used for the
            // check.
            flashUsable_ = false;
        }
    }

    // Reports the run to the sweep. When this run ends its chain it checks the flash and
    // removes the copy; otherwise (and for the uncut run) it saves the flash into the copy's
    // delta.
    void report() {
        std::optional<CutChain> next;
        if (chain_ != nullptr) {
            // The run is entered in a copy of the chain, which tells the child whether its own
            // outcome ends the chain.
            next = *chain_;
            next->takeRun(outcome_);
        }
        if (next && next->step() == CutChain::Step::done) {
            // The check comes before the removal because it may have to read the copy's delta.
            outcome_.check = check();
            removeDeviceCopy(copy_);
        } else if (flashUsable_) {
            try {
                session_->saveOverlay();
            } catch (const DeviceSetupError& error) {
                outcome_.status = kExitDeviceSetupFailed;
                outcome_.problem = error.what();
            }
        }
        // A report that cannot be sent is seen by the sweep as a run that ended without one.
        const std::string report = runReport(outcome_);
        try {
            writeAll(fd_, report.data(), report.size(), "the run's report pipe");
        } catch (const DeviceSetupError&) {
        }
        // `_exit` skips destructors, exit handlers and the flushing of stream buffers inherited
        // from the parent, which would otherwise be written twice.
        _exit(outcome_.status);
    }

    // Compares the session's flash in memory or, when that is not usable, the flash that the
    // copy's delta still holds. An image that cannot be read becomes the check's `problem` instead
    // of an exception, so the report is still sent.
    FlashCheck check() const {
        FlashCheck found;
        try {
            const hw::PageStore& base = *basis_->base;
            // Owns the reloaded flash for as long as `final` refers to it; it stays null when the
            // session's overlay is used.
            const auto flash = flashUsable_ ? nullptr : copyFlash(base, copy_);
            const hw::OverlayStore& final = flashUsable_ ? session_->overlay() : *flash;
            const OutsideChanges outside = changesOutside(final, base, basis_->areaBlocks);
            found.outsideChangedBytes = outside.bytes;
            found.outsideChangedBlocks = outside.blocks;
            found.identical = sameImage(final, *basis_->uncutFlash);
        } catch (const hw::ImageError& error) {
            found.problem = std::string("the copy's flash cannot be read: ") + error.what();
        }
        return found;
    }

    const SweepDevice& device_;
    const DeviceCopy& copy_;
    // Null for the uncut run, as is `basis_`; check() reads `basis_` and is reached only with a
    // chain.
    const CutChain* chain_;
    const CheckBasis* basis_;
    int fd_;
    NullBuffer discard_;
    // Declared after the buffer it points to and before the session that is given it, since
    // members are built in this order.
    std::ostream discarded_{&discard_};
    std::optional<DeviceSession> session_;
    bool flashUsable_ = false;
    SweepRunOutcome outcome_;
};

StartedRun startChild(const SweepDevice& device, const DeviceCopy& copy, const CutChain* chain,
                      const CheckBasis* basis) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw DeviceSetupError(std::string("cannot make a pipe: ") + std::strerror(errno));
    const pid_t pid = forkListedProcess();
    if (pid < 0) {
        // No child exists to use the pipe, so both ends are closed here before the error is
        // thrown.
        close(fds[0]);
        close(fds[1]);
        throw DeviceSetupError(std::string("cannot start a run: ") + std::strerror(errno));
    }
    if (pid == 0) {
        close(fds[0]);
        // Does not return, so the child never reaches the parent's code below.
        ChildRun(device, copy, chain, basis, fds[1]).run();
    }
    // The parent must let go of the write end: while it is open anywhere, the read in finishRun
    // does not come to the end of the pipe. Closing it here also keeps children forked later from
    // inheriting it.
    close(fds[1]);
    return {pid, fds[0]};
}

}  // namespace

DeviceCopy makeDeviceCopy(const SweepDevice& device, const fs::path& root) {
    try {
        copyFolder(device.files, root);
    } catch (const DeviceSetupError& error) {
        throw DeviceSetupError("cannot copy the device's files to " + root.string() + ": " +
                               error.what());
    }
    // No delta file is made; copyFlash takes a missing one as an unchanged flash. A copy at "c3"
    // has its delta at "c3.delta", beside the folder and not in it.
    return {root};
}

void removeDeviceCopy(const DeviceCopy& copy) {
    // Errors are dropped because a child removes its copy before it sends its report, and a throw
    // would get in the way of that.
    std::error_code ignored;
    fs::remove_all(copy.root, ignored);
    fs::remove(copy.delta(), ignored);
}

std::unique_ptr<hw::OverlayStore> copyFlash(const hw::PageStore& base, const DeviceCopy& copy) {
    // The overlay reads through to `base`, which must therefore outlive the result.
    auto flash = std::make_unique<hw::OverlayStore>(std::make_unique<BorrowedStore>(base));
    if (fs::exists(copy.delta())) flash->loadDelta(copy.delta().string());
    return flash;
}

StartedRun startUncutRun(const SweepDevice& device, const DeviceCopy& copy) {
    // Without a chain the child sets no power cut and makes no check, and leaves its flash in the
    // copy's delta.
    return startChild(device, copy, nullptr, nullptr);
}

StartedRun startChainRun(const SweepDevice& device, const DeviceCopy& copy, const CutChain& chain,
                         const CheckBasis& basis) {
    // The addresses need to hold only until the fork, after which the child has its own copy of
    // the memory.
    return startChild(device, copy, &chain, &basis);
}

SweepRunOutcome finishRun(const StartedRun& run, int waitStatus) {
    // The child has already been waited for, so the system may give its pid to another process.
    forgetListedProcess(run.pid);
    std::string report;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(run.resultPipe, buffer, sizeof buffer);
        // An interrupted read is tried again; the end of the pipe or another error ends the loop
        // with what has come so far.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        report.append(buffer, static_cast<std::size_t>(got));
    }
    close(run.resultPipe);
    // A report that can be read counts before the wait status, which serves only when there is
    // none.
    if (std::optional<SweepRunOutcome> outcome = runOutcomeOf(report)) return *outcome;
    SweepRunOutcome lost;
    lost.problem = WIFSIGNALED(waitStatus)
                       ? "the run was stopped by signal " + std::to_string(WTERMSIG(waitStatus))
                       : "the run ended without a report (status " +
                             std::to_string(WEXITSTATUS(waitStatus)) + ")";
    return lost;
}

}  // namespace emulator

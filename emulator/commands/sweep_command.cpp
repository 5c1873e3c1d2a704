/*
 * Measures one update without a power cut, then repeats the update once for each planned cut and
 * judges what each leaves in flash. parseSweepCommandLine fills the options; runSweep locks the
 * device, opens its image read-only, sets up a scratch folder and hands these to Sweep. Each run
 * is a child process on its own copy, while this process only schedules, waits and collects. The
 * operation count and flash of the uncut run are the input of all the cuts, so runUncut has to
 * succeed before runCuts. The collected outcomes give both the report and the exit status.
 */
#include "commands/sweep_command.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <thread>

#include "commands/picture_argument.h"
#include "commands/subcommand_entry.h"
#include "options/argument_reader.h"
#include "device/chip_record.h"
#include "device/device_folder_setup.h"
#include "device/device_lock.h"
#include "device/device_files.h"
#include "device/device_session.h"
#include "device/interrupts.h"
#include "device/scratch_folder.h"
#include "device/setup_failure.h"
#include "output/host_files.h"
#include "platform/nand_store.h"
#include "sweep/sweep_chain.h"
#include "sweep/sweep_checks.h"
#include "sweep/sweep_plan.h"
#include "sweep/sweep_report.h"
#include "sweep/sweep_runs.h"

namespace emulator {

namespace fs = std::filesystem;
namespace hw = platform::hw;

namespace {

// Bounds both the -j option and the default taken from the processor count.
constexpr int kMaxJobs = 256;
constexpr OptionGroups kSweepOptionGroups =
    kDeviceOptions | kScreenOption | kTimeoutOption | kFaultOptions;
// A word made only of these characters is printed as it is; a space, a quote or anything else not
// listed here makes shellWord quote the whole word.
constexpr std::string_view kPlainInShell =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_./:=,+-";

// Quotes a word so that a POSIX shell reads it back unchanged. EC DA becomes 'EC DA', and an empty
// word becomes '' so that it still counts as an argument. Nothing can be escaped inside single
// quotes, so a quote in the word closes the string, adds an escaped quote and opens it again: it's
// becomes 'it'\''s'.
std::string shellWord(const std::string& word) {
    if (!word.empty() && word.find_first_not_of(kPlainInShell) == std::string::npos) return word;
    std::string quoted = "'";
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Holds what the runs share and schedules them. The options and the base store are kept by
// reference, so both must outlive the object; the device description is its own. runUncut sets the
// operation count and the reference flash that runCuts reads.
class Sweep {
  public:
    Sweep(const SweepOptions& options, SweepDevice device, const hw::PageStore& base,
          const fs::path& scratch)
        : options_(options), device_(std::move(device)), base_(base), scratch_(scratch) {}

    // The update without a cut; false (with the reason in `errors`) when it did not succeed.
    // Its flash is what every cut's final flash must equal.
    bool runUncut(std::ostream& errors) {
        const DeviceCopy copy = makeDeviceCopy(device_, scratch_ / "uncut");
        const StartedRun run = startUncutRun(device_, copy);
        const SweepRunOutcome outcome = finishRun(run, waitFor(run.pid));
        // On failure the members stay unset and the copy is left in the scratch folder.
        if (outcome.status != kExitOk) {
            errors << "tindral sweep: the update without a power cut failed: " << outcome.summary()
                   << '\n';
            return false;
        }
        operations_ = outcome.operations;
        // The flash has to be taken from the copy before the copy is removed.
        uncutFlash_ = copyFlash(base_, copy);
        removeDeviceCopy(copy);
        return true;
    }

    // Runs every cut's chain, at most -j runs at a time.
    std::vector<CutOutcome> runCuts() {
        // The basis holds plain pointers to the two stores, which stay in place as long as this
        // object does.
        const CheckBasis basis{&base_, uncutFlash_.get(), pictureAreaBlocks(base_)};
        std::vector<CutChain> chains;
        for (const Cut& cut : cutPlan(operations_, options_.modes)) chains.emplace_back(cut);
        // Sized up front and filled by chain index, so the results keep the order of the plan
        // although the runs end in any order.
        std::vector<CutOutcome> outcomes(chains.size());
        // Maps a child's pid to its chain's index and run, since waitpid reports only the pid. Its
        // size is also the number of jobs in use.
        std::map<pid_t, std::pair<std::size_t, StartedRun>> running;
        std::size_t next = 0;
        const auto start = [&](std::size_t index) {
            const StartedRun run = startChainRun(device_, copyOf(index), chains[index], basis);
            running.emplace(run.pid, std::pair{index, run});
        };
        // Fills the free slots, then blocks until one child ends. With three chains and two jobs,
        // chains 0 and 1 start, and chain 2 waits until one of them is done, because an unfinished
        // chain takes its freed slot back at once.
        while (next < chains.size() || !running.empty()) {
            while (next < chains.size() &&
                   running.size() < static_cast<std::size_t>(options_.jobs)) {
                // A chain's copy is made once, before its first run; its later runs go on in the
                // same copy, which carries the state the power cut left.
                makeDeviceCopy(device_, copyOf(next).root);
                start(next++);
            }
            int status = 0;
            const auto found = running.find(waitAny(status));
            // A pid that belongs to none of the runs started here is passed over.
            if (found == running.end()) continue;
            // The pair is copied out of the map, so erasing the entry on the next line leaves
            // `index` and `run` valid.
            const auto [index, run] = found->second;
            running.erase(found);
            CutChain& chain = chains[index];
            const SweepRunOutcome outcome = finishRun(run, status);
            chain.takeRun(outcome);
            // The chain decides from the outcome whether another run must follow. If so, it starts
            // right away with the same index, and no verdict is stored yet.
            if (chain.step() != CutChain::Step::done) {
                start(index);
                continue;
            }
            FlashCheck check;
            // The verdict on the flash comes with the outcome of the chain's last run. Without
            // one, the problem text records why, so the cut is still reported, and the copy is
            // removed here.
            if (outcome.check) {
                check = *outcome.check;
            } else {
                check.problem = "the copy was not checked: " + outcome.summary();
                removeDeviceCopy(copyOf(index));
            }
            outcomes[index] = chain.outcome(reproduce(chain.cut()), check);
        }
        return outcomes;
    }

  private:
    DeviceCopy copyOf(std::size_t index) const { return {scratch_ / std::to_string(index)}; }

    static int waitFor(pid_t pid) {
        int status = 0;
        // A signal that arrives during the wait makes waitpid fail with EINTR although the child
        // has not been reaped, so the wait is repeated.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return status;
    }

    // Waits for whichever child ends first. Any failure other than EINTR, such as having no
    // children, comes back as -1.
    static pid_t waitAny(int& status) {
        for (;;) {
            const pid_t pid = waitpid(-1, &status, 0);
            if (pid >= 0 || errno != EINTR) return pid;
        }
    }

    // The user's own timeout and faults are part of the command, in the order given.
    std::string reproduce(const Cut& cut) const {
        // These are the device's options, not options_.session: their chip is the one runSweep
        // settled on, so the command names it even when the user gave none.
        const EmulatorOptions& session = device_.options;
        std::string command =
            "tindral update --device " + shellWord(session.deviceFolder.string()) + " --chip " +
            shellWord(session.chip.name) + " --screen " + std::to_string(session.screen.width) +
            "x" + std::to_string(session.screen.height);
        // The default is left out to keep the command short; tindral update must share that
        // default for the command to mean the same.
        if (session.timeoutSeconds != kDefaultTimeoutSeconds)
            command += " --timeout " + std::to_string(session.timeoutSeconds);
        for (const std::string& fault : session.faults.texts)
            command += " --fault " + shellWord(fault);
        return command + " --fault " + faultSpec(cut) + " " + shellWord(options_.picture);
    }

    const SweepOptions& options_;
    SweepDevice device_;
    const hw::PageStore& base_;
    fs::path scratch_;
    // Zero until runUncut succeeds; cutPlan builds the list of cuts from it.
    std::size_t operations_ = 0;
    std::unique_ptr<hw::OverlayStore> uncutFlash_;
};

// The processors this process may run on (taskset, cgroups' cpusets), not all the machine has.
int defaultJobs() {
    // Should the affinity call fail, for instance because the kernel's mask is larger than
    // cpu_set_t, one job is assumed. Otherwise the count is clamped: 8 processors give 8 jobs, 300
    // give 256.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const int processors =
        sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 1;
    return std::clamp(processors, 1, kMaxJobs);
}

}  // namespace

// Reads the whole line before judging it, so options and the picture may come in any order. Throws
// UsageError for whatever does not fit.
SweepCommandLine parseSweepCommandLine(std::span<const std::string> arguments) {
    SweepCommandLine line;
    SweepOptions& options = line.options;
    // Set before the loop so that -j can replace it.
    options.jobs = defaultJobs();
    bool pictureGiven = false;
    ArgumentReader reader(arguments);
    while (!reader.done()) {
        if (!reader.nextIsOption()) {
            takePictureArgument(reader, options.picture, pictureGiven);
            continue;
        }
        const std::string_view option = reader.option();
        if (option == "--help" || option == "-h") {
            reader.noValue(option);
            line.helpRequested = true;
        } else if (option == "--json") {
            reader.noValue(option);
            options.json = true;
        } else if (option == "-j" || option == "--jobs") {
            const std::string value = reader.value(option);
            // Both limits are allowed values: 1 and 256 pass, while 0 and 257 are refused.
            const auto jobs = parseWholeNumber(value, 1, kMaxJobs);
            if (!jobs)
                throw UsageError(std::string(option) + " wants a number of processes, 1 to " +
                                 std::to_string(kMaxJobs) + ", not '" + value + "'");
            options.jobs = static_cast<int>(*jobs);
        } else if (option == "--modes") {
            options.modes = parseModes(reader.value(option));
        } else if (!readSessionOption(reader, option, kSweepOptionGroups, options.session)) {
            throw UsageError("unknown option '" + std::string(option) + "'");
        }
    }
    // Help is answered before the checks below, so `sweep --help` works without a picture. A bad
    // option elsewhere on the line is still reported, as the loop has read everything by now.
    if (line.helpRequested) return line;
    // An empty argument counts as given but names no file, so it is refused as well.
    if (!pictureGiven || options.picture.empty())
        throw UsageError("sweep needs the PICTURE file to update with");
    // Each chain brings a cut of its own, and a second one from the user would also hit the uncut
    // run, which has to complete.
    if (options.session.faults.plan.powerCut)
        throw UsageError(
            "sweep cuts the power itself, at every operation; a power-cut fault is "
            "not taken here");
    return line;
}

std::string sweepUsageText() {
    return "Usage: tindral sweep --device DIR [--chip NAME] [--screen WxH] [-j JOBS]\n"
           "                     [--modes torn,none] [--timeout SECONDS] [--fault FAULT]...\n"
           "                     [--faults FILE] [--json] PICTURE\n"
           "Cuts power at every program and erase of a boot picture update and checks the way\n"
           "back: one uncut update counts the operations; for each of them and each mode, a\n"
           "copy-on-write copy of the device is updated with power cut there, then the program\n"
           "is started (it refuses with \"Release file failed\" and closes), started again and\n"
           "updates. A cut holds when no byte outside the picture area changed, the update\n"
           "after it reported success and the final image equals the uncut update's. Each cut\n"
           "that does not hold is printed as the tindral update command that reproduces its cut\n"
           "run, then a summary line. DIR itself is only read.\n"
           "\n"
           "  --device DIR           the device folder, with its nand.bin\n"
           "  --create               make the device folder when missing\n"
           "  --chip NAME            the NAND chip: " +
           chipList() +
           "\n"
           "                         (default: the one the folder records, else \"EC DA\")\n"
           "  --screen WxH           the device's screen in pixels (default 240x320)\n"
           "  --timeout SECONDS      how long each run waits for the program at each step\n"
           "                         (default 10)\n"
           "  --fault FAULT          a fault of the board or the device, as for tindral update,\n"
           "                         in the uncut update and every run (repeatable); all but\n"
           "                         power-cut, which the sweep sets\n"
           "  --faults FILE          the FAULTs of FILE, one a line\n"
           "  -j, --jobs JOBS        runs at a time, each a process (default: the processors\n"
           "                         this process may run on)\n"
           "  --modes LIST           what a cut leaves of its operation, from none, torn and all\n"
           "                         (default torn,none)\n"
           "  --json                 report as one JSON object: cuts, recovered,\n"
           "                         outside_changed_bytes, identical, failures\n"
           "  -h, --help             this text\n"
           "\n"
           "Exit status: 0 every cut held; 1 the device cannot be set up; 2 bad command line or\n"
           "picture file; 4 a cut did not hold, or the update without a cut failed.\n";
}

// The work sits in a lambda so that failureOf can turn its failures into a message and a status.
// The lambda leaves its own result in `status`.
int runSweep(const SweepOptions& options, std::ostream& out, std::ostream& errors) {
    int status = kExitOk;
    const auto sweep = [&] {
        // Comes first, so that a picture that fails the check stops the sweep before --create
        // makes a folder.
        checkHostPicture(options.picture, false);
        const fs::path& folder = options.session.deviceFolder;
        // Opening a session and closing it at once is what creates the folder. It works on a quiet
        // copy of the options, so the sweep's own are unchanged, and it is over before the sweep
        // takes its lock.
        if (options.session.createDevice) {
            EmulatorOptions made = options.session;
            made.quiet = true;
            { const DeviceSession session(made, SessionKind::readOnly, errors); }
            hw::Board::instance().reset(hw::kChipEcDa);  // lets go of the image
        }
        const fs::path image = existingImage(folder);
        SweepDevice device;
        device.options = options.session;
        // A chip named on the command line and the one recorded in the folder are settled here,
        // with kChipEcDa as the default. The steps below use this result: the fault check, the
        // image's page count and the commands printed for failed cuts.
        device.options.chip = chooseChip(
            readChipRecord(folder),
            options.session.chipGiven ? std::optional(options.session.chip) : std::nullopt,
            hw::kChipEcDa);
        checkFaultsFit(device.options.faults, device.options.chip);
        // Declared before the stores, the scratch folder and the sweep, so it is released after
        // all of them and covers every run.
        const DeviceLock lock(image, DeviceAccess::shared);
        std::unique_ptr<hw::ImageStore> base;
        try {
            base = std::make_unique<hw::ImageStore>(image.string(), device.options.chip.pages(),
                                                    hw::ImageAccess::ReadOnly);
        } catch (const hw::ImageError& error) {
            // Rethrown as a setup error, the kind that stands for a device that cannot be set up.
            throw DeviceSetupError(error.what());
        }
        const ScratchFolder scratch("tindral-sweep");
        // Made absolute so that the path does not depend on a run's working directory.
        device.image = fs::absolute(image);
        device.files = scratch.path() / "files";
        device.picture = fs::absolute(options.picture);
        device.pictureName = fs::path(options.picture).filename().string();
        copyDeviceFiles(folder, device.files);

        // What the runs start from: the image with the marks of the user's bad blocks.
        const std::unique_ptr<hw::OverlayStore> start =
            withFactoryMarks(*base, device.options.faults.plan);
        // `device` is moved from here, so its fault plan had to be used above. `base` and `start`
        // are declared earlier and therefore outlive the sweep that refers to them.
        Sweep sweep(options, std::move(device), *start, scratch.path());
        // runUncut has already written the reason, so only the status is set.
        if (!sweep.runUncut(errors)) {
            status = kExitUpdateFailed;
            return;
        }
        const std::vector<CutOutcome> outcomes = sweep.runCuts();
        if (options.json)
            printSweepJson(outcomes, out);
        else
            printSweepText(outcomes, out);
        // A single cut that did not hold makes the whole sweep fail, after the full report has
        // been printed.
        status = totals(outcomes).allHeld() ? kExitOk : kExitUpdateFailed;
    };
    // A status from failureOf takes precedence; without one, the status the lambda stored is
    // returned.
    return failureOf(sweep, errors, "tindral sweep").value_or(status);
}

int sweepCommand(std::span<const std::string> arguments) {
    SweepCommandLine line;
    return enterSubcommand({"sweep", sweepUsageText,
                            [&](std::span<const std::string> given) {
                                line = parseSweepCommandLine(given);
                                return line.helpRequested;
                            },
                            [&] {
                                // Interrupts are caught only once a sweep really starts; help and
                                // usage mistakes return without reaching this.
                                catchInterrupts();
                                describeInterrupt(
                                    "the sweep stopped; its runs and their device copies are "
                                    "removed");
                                return runSweep(line.options, std::cout, std::cerr);
                            }},
                           arguments);
}

}  // namespace emulator

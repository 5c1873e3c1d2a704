// One cut of a sweep as a chain of runs on its own device copy: the update with power cut, then
// the user's way back: a start of the program, which refuses with "Release file failed" while
// the cut run's driver file is still in "\Windows" and so ends, and a second start that
// updates. A run that goes wrong ends the way back. The run that ends the chain also checks the
// copy's flash (made in any case: the flash outside the area must be unchanged whatever
// happened).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "device/block_owners.h"
#include "device/device_session.h"
#include "program/program_driver.h"
#include "sweep/sweep_plan.h"
#include "sweep/sweep_report.h"

namespace emulator {

// What a check of a device copy's flash found (see sweep_checks.h).
struct FlashCheck {
    std::size_t outsideChangedBytes = 0;
    std::vector<BlockRun> outsideChangedBlocks;  // whose blocks they are
    bool identical = false;
    std::string problem;  // why the copy's flash could not be read, if it could not
};

struct SweepRunOutcome {
    int status = kExitDeviceSetupFailed;  // tindral's statuses: 0, 1, 4 or 5
    std::vector<ShownMessage> messages;   // every box, in order
    std::size_t operations = 0;           // programs and erases the chip completed
    std::string problem;                  // why the run did not get through, if it did not
    std::optional<FlashCheck> check;      // made by the run that ends its chain
    platform::hw::SimTime cutAt = 0;      // when the power went, for a run that was cut
    bool shown(const std::string& text) const;
    // The last box's text and the problem, for a report.
    std::string summary() const;
};

class CutChain {
  public:
    enum class Step { cut, firstStart, secondStart, done };

    explicit CutChain(const Cut& cut) : cut_(cut) {}

    const Cut& cut() const { return cut_; }
    Step step() const { return step_; }
    // The power cut of the run at the current step, if it has one.
    std::optional<platform::hw::PowerCut> powerCut() const;
    // Takes the outcome of the run at the current step and moves on.
    void takeRun(const SweepRunOutcome& outcome);
    // The verdict once done; `command` reproduces the cut run.
    CutOutcome outcome(std::string command, const FlashCheck& check) const;

  private:
    Cut cut_;
    Step step_ = Step::cut;
    bool recovered_ = false;
    std::string reason_;
    platform::hw::SimTime cutAt_ = 0;
};

}  // namespace emulator

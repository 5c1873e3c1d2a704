// The outcome of a power-cut sweep: one record per cut, the totals, the lines a user reads and
// the JSON object other tools read.
//
// Text: one line per failing cut, the command that reproduces its cut run followed by why it
// failed as a shell comment, then the summary line
//   sweep: N cuts, N recovered, N bytes changed outside the area, N final images identical
// JSON: {"cuts", "recovered", "outside_changed_bytes", "identical", "failures": [{"command",
// "operation", "mode", "seed", "reason", "changed_blocks": [{"first", "last", "owner"}]}]}.
// A reason that counts bytes changed outside the area names the owners of their blocks.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "device/block_owners.h"
#include "platform/board.h"
#include "sweep/sweep_plan.h"

namespace emulator {

struct CutOutcome {
    Cut cut;
    std::string command;     // reproduces the cut run
    bool recovered = false;  // the update after the cut reported success
    std::size_t outsideChangedBytes = 0;
    std::vector<BlockRun> outsideChangedBlocks;  // whose blocks changed, by their owner before
    bool identical = false;           // the final image is the uncut update's, byte for byte
    std::string reason;               // why the cut failed, empty when it held
    platform::hw::SimTime cutAt = 0;  // when the power went, in the cut run's simulated time
    bool held() const { return recovered && outsideChangedBytes == 0 && identical; }
};

struct SweepTotals {
    std::size_t cuts = 0;
    std::size_t recovered = 0;
    std::size_t outsideChangedBytes = 0;
    std::size_t identical = 0;
    bool allHeld() const {
        return recovered == cuts && outsideChangedBytes == 0 && identical == cuts;
    }
};

SweepTotals totals(const std::vector<CutOutcome>& outcomes);

void printSweepText(const std::vector<CutOutcome>& outcomes, std::ostream& out);
void printSweepJson(const std::vector<CutOutcome>& outcomes, std::ostream& out);

}  // namespace emulator

// The cut points of a power-cut sweep: every program or erase the uncut update completed, in
// every mode asked for, each one the fault a single `tindral update` run can be given to
// reproduce it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/board.h"

namespace emulator {

struct Cut {
    std::size_t operation;  // the N-th program or erase the chip starts, from 1
    platform::hw::PowerCutMode mode;
    std::uint64_t seed;  // which bits a torn operation keeps; the sweep uses N
    platform::hw::PowerCut powerCut() const { return {operation, mode, seed}; }
};

// "none", "torn" or "all".
const char* modeName(platform::hw::PowerCutMode mode);

// A comma-separated list of mode names, each once ("torn,none"). Throws UsageError.
std::vector<platform::hw::PowerCutMode> parseModes(std::string_view list);

// Cut points 1 to `operations` for each mode in turn, in the order the modes are given.
std::vector<Cut> cutPlan(std::size_t operations, std::span<const platform::hw::PowerCutMode> modes);

// The --fault argument that reproduces the cut: "power-cut=N:MODE:SEED".
std::string faultSpec(const Cut& cut);

}  // namespace emulator

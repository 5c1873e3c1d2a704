/*
 * Turns a list of mode names and a count of operations into the ordered cuts of a sweep, and a cut
 * into its fault text. Both parseModes() and faultSpec() take the spelling of a mode from
 * modeName(), so what one writes the other accepts.
 */
#include "sweep/sweep_plan.h"

#include <algorithm>

#include "options/options.h"

namespace emulator {

namespace hw = platform::hw;

namespace {

// The modes parseModes() can find; a new one needs an entry here and a name in modeName().
constexpr hw::PowerCutMode kModes[] = {hw::PowerCutMode::None, hw::PowerCutMode::Torn,
                                       hw::PowerCutMode::All};

}  // namespace

const char* modeName(hw::PowerCutMode mode) {
    switch (mode) {
        case hw::PowerCutMode::None:
            return "none";
        case hw::PowerCutMode::Torn:
            return "torn";
        case hw::PowerCutMode::All:
            return "all";
    }
    return "?";
}

std::vector<hw::PowerCutMode> parseModes(std::string_view list) {
    std::vector<hw::PowerCutMode> modes;
    std::size_t start = 0;
    while (true) {
        // Without a further comma find() gives npos, which min() turns into the end of the list.
        // "torn,none" is cut into 0 to 4 and 5 to 9.
        const std::size_t end = std::min(list.find(',', start), list.size());
        const std::string_view name = list.substr(start, end - start);
        const auto* found = std::find_if(std::begin(kModes), std::end(kModes),
                                         [&](hw::PowerCutMode m) { return name == modeName(m); });
        if (found == std::end(kModes))
            throw UsageError("--modes wants a list of none, torn and all, not '" +
                             std::string(list) + "'");
        if (std::find(modes.begin(), modes.end(), *found) != modes.end())
            throw UsageError("--modes names " + std::string(name) + " twice");
        modes.push_back(*found);
        if (end == list.size()) return modes;
        // After a trailing comma an empty name is left, which matches no mode and throws, as an
        // empty list does.
        start = end + 1;
    }
}

std::vector<Cut> cutPlan(std::size_t operations, std::span<const hw::PowerCutMode> modes) {
    std::vector<Cut> cuts;
    cuts.reserve(operations * modes.size());
    // Two modes and 3 operations give six cuts: 1, 2, 3 in the first mode, then 1, 2, 3 in the
    // second.
    for (hw::PowerCutMode mode : modes)
        for (std::size_t operation = 1; operation <= operations; ++operation)
            cuts.push_back({operation, mode, operation});
    return cuts;
}

std::string faultSpec(const Cut& cut) {
    return "power-cut=" + std::to_string(cut.operation) + ":" + modeName(cut.mode) + ":" +
           std::to_string(cut.seed);
}

}  // namespace emulator

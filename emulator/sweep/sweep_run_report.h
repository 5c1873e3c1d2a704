// A sweep child's report of its run on its pipe to the parent: one field a line, "NAME VALUE", the
// value escaped as inside a JSON string (json_escape.h).
#pragma once

#include <optional>
#include <string>

#include "sweep/sweep_chain.h"

namespace emulator {

std::string runReport(const SweepRunOutcome& outcome);
// The outcome a report gives, or nothing for one that is cut short or malformed.
std::optional<SweepRunOutcome> runOutcomeOf(const std::string& report);

}  // namespace emulator

// Faults given on the command line (--fault FAULT, --faults FILE): each FAULT becomes part of the
// board's fault plan or of the device's set-up. The forms (bad-block=B[@P], write-protect, ...)
// are one table in fault_option.cpp, which the parser, the help (faultFormsHelp) and a test of
// emulator/README.md read.
//
// Syntax is checked here; whether pages and blocks exist depends on the chip and is checked by
// checkFaultsFit once the chip is known.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/board.h"

namespace emulator {

// A page or block a FAULT names, checked against the chip.
struct FaultTarget {
    std::string text;
    enum class Kind { page, block } kind;
    std::size_t number;
};

struct DeviceFaults {
    platform::hw::FaultPlan plan;
    bool refuseDismount = false;
    bool noDriver = false;
    // Every FAULT as given, in order.
    std::vector<std::string> texts;
    std::vector<FaultTarget> targets;
    bool empty() const { return texts.empty(); }
};

// One form of FAULT: its name, the form of its value after '=' (empty for a fault without one),
// and what it does. The forms are one table, which the parser and the help are made from.
struct FaultForm {
    std::string_view name;
    std::string_view form;
    std::string_view summary;
};

std::vector<FaultForm> faultForms();
// One line a form, "INDENTname=FORM   summary".
std::string faultFormsHelp(std::string_view indent);

// Adds one FAULT; throws UsageError naming it when it is malformed.
void addFault(std::string_view fault, DeviceFaults& faults);
// Adds the FAULTs of a file, one a line; blank lines and lines starting with '#' are skipped.
// Throws UsageError for an unreadable file or a malformed line (naming file and line).
void addFaultFile(const std::filesystem::path& file, DeviceFaults& faults);
// Throws UsageError naming the first FAULT whose page, block or byte the chip does not have.
void checkFaultsFit(const DeviceFaults& faults, const platform::hw::ChipType& chip);

}  // namespace emulator

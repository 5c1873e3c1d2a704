// Faults given on the command line (--fault FAULT, --faults FILE): each FAULT becomes part of the
// board's fault plan or of the device's set-up. The forms:
//
//   bad-block=B[@P]               block B factory-bad, its mark on page P (0 or 1, default 0)
//   flip=PAGE:BYTE:BIT[:READS]    the bit reads inverted for READS page loads (default 1, or
//                                 "always"); BYTE 0-2111 of the raw page, 2048 on is spare
//   random-flips=RATE[:SEED]      every bit read flips with probability RATE (0 < RATE <= 1)
//   stuck=PAGE:BYTE:BIT=0|1       the bit always reads 0 or 1
//   program-fail=PAGE[:AFTER[:TIMES]]
//                                 programs of PAGE fail after AFTER successful ones (default 0),
//                                 TIMES of them (default: every further one), then work again
//   erase-fail=BLOCK[:AFTER[:TIMES]]
//                                 the same for erases of BLOCK
//   write-protect                 the chip's write-protect input held active
//   never-ready                   the chip never shows ready
//   busy=POLLS                    the chip is busy for POLLS status polls after each operation
//   power-cut=N[:MODE[:SEED]]     power is lost during the N-th program or erase the chip starts
//                                 (from 1); MODE none, torn (default) or all; SEED default N
//   refuse-dismount               the storage manager refuses to dismount the flash partition
//   no-driver                     the driver library cannot be loaded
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

// Adds one FAULT; throws UsageError naming it when it is malformed.
void addFault(std::string_view fault, DeviceFaults& faults);
// Adds the FAULTs of a file, one a line; blank lines and lines starting with '#' are skipped.
// Throws UsageError for an unreadable file or a malformed line (naming file and line).
void addFaultFile(const std::filesystem::path& file, DeviceFaults& faults);
// Throws UsageError naming the first FAULT whose page, block or byte the chip does not have.
void checkFaultsFit(const DeviceFaults& faults, const platform::hw::ChipType& chip);

}  // namespace emulator

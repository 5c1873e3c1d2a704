// Counting the recorded protocol violations by kind, and the names of the kinds.
#include "protocol_checker.h"

#include <algorithm>

namespace platform::hw {

std::size_t ProtocolChecker::count(ViolationKind kind) const {
    return static_cast<std::size_t>(
        std::count_if(violations_.begin(), violations_.end(),
                      [&](const Violation& v) { return v.kind == kind; }));
}

// Only the change from on to off is reported; further writes that leave the clock off add nothing
// to the record.
void ProtocolChecker::flashClockSwitched(bool on, ULONG value) {
    if (!on && flashClockOn_ && flashDiskMounted_) {
        report(ViolationKind::ClockOff,
               "flash clock switched off (FLASHCLK_CTRL 0x%02lX) while the flash disk is mounted",
               static_cast<unsigned long>(value));
    }
    // Stored even after a violation, and only after the test, which needs the previous state.
    flashClockOn_ = on;
}

// The same rule reached from the other side: mounting with the clock already off. Repeating the
// current mount state reports nothing, and unmounting is always allowed.
void ProtocolChecker::flashDiskMounted(bool mounted) {
    if (mounted && !flashDiskMounted_ && !flashClockOn_) {
        report(ViolationKind::ClockOff, "flash disk mounted while the flash clock is off");
    }
    flashDiskMounted_ = mounted;
}

// With no default case, a compiler that warns about unhandled enumerators can point out a new kind
// without a name here.
const char* toString(ViolationKind kind) {
    switch (kind) {
        case ViolationKind::NoChipEnable:
            return "no chip enable";
        case ViolationKind::AddressCycles:
            return "address cycles";
        case ViolationKind::PastPageEnd:
            return "past page end";
        case ViolationKind::WriteProtected:
            return "write protected";
        case ViolationKind::WhileBusy:
            return "while busy";
        case ViolationKind::LeftEnabled:
            return "left enabled";
        case ViolationKind::Sequence:
            return "sequence";
        case ViolationKind::PartialProgram:
            return "partial program";
        case ViolationKind::ClockOff:
            return "clock off";
    }
    // Reached only by a value that matches none of the cases.
    return "unknown";
}

}  // namespace platform::hw

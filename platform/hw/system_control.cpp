// The system control block model: the flash clock control register only.
#include "system_control.h"

#include <array>

namespace platform::hw {
namespace {

constexpr std::array<RegisterInfo, 1> kRegisters{{
    {syscon::kFlashClockControl, "FLASHCLK_CTRL", 0},
}};

}  // namespace

SystemControl::SystemControl(NandClock& clock) : clock_(clock), registers_("SYSCON", kRegisters) {}

ULONG SystemControl::read(ULONG offset) {
    clock_.advance(bus::cycles(bus::kRegisterAccessCycles));
    switch (offset) {
        case syscon::kFlashClockControl:
            return registers_.value(offset);
        default:
            registers_.refuseRead(offset);
            return 0;
    }
}

// Every register of the table is a plain read-write register.
void SystemControl::write(ULONG offset, ULONG value) {
    clock_.advance(bus::cycles(bus::kRegisterAccessCycles));
    if (registers_.recordWrite(offset, value)) registers_.set(offset, value);
}

}  // namespace platform::hw

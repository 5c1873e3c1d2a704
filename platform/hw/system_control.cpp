// The system control block model: the flash clock control register only, whose bit 0 gates the
// SLC controller.
#include "system_control.h"

#include <array>

namespace platform::hw {
namespace {

constexpr std::array<RegisterInfo, 1> kRegisters{{
    {syscon::kFlashClockControl, "FLASHCLK_CTRL", 0x05},
}};

constexpr ULONG kSlcClock = 0x01;

}  // namespace

SystemControl::SystemControl(NandClock& clock, SlcController& slc, ProtocolChecker& checker)
    : clock_(clock), slc_(slc), checker_(checker), registers_("SYSCON", kRegisters) {}

void SystemControl::powerOn() {
    registers_.reset(true);
    // Power-on takes the same path as a write, so the controller and the checker are told the
    // starting state too: 0x05 has bit 0 set, so the SLC clock starts on.
    setFlashClock(registers_.value(syscon::kFlashClockControl));
}

void SystemControl::setFlashClock(ULONG value) {
    // The whole value is stored although only bit 0 acts here: writing 0x04 reads back as 0x04 but
    // stops the SLC clock.
    registers_.set(syscon::kFlashClockControl, value);
    slc_.setClock((value & kSlcClock) != 0);
    checker_.flashClockSwitched((value & kSlcClock) != 0, value);
}

ULONG SystemControl::read(ULONG offset) {
    // Time passes before the offset is looked at, so a refused read costs as much as a good one.
    clock_.advance(bus::cycles(bus::kRegisterAccessCycles));
    switch (offset) {
        case syscon::kFlashClockControl:
            return registers_.value(offset);
        default:
            registers_.refuseRead(offset);
            return 0;
    }
}

void SystemControl::write(ULONG offset, ULONG value) {
    clock_.advance(bus::cycles(bus::kRegisterAccessCycles));
    if (registers_.recordWrite(offset, value)) setFlashClock(value);
}

}  // namespace platform::hw

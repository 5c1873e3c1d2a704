// The SLC NAND controller model: register reads and writes turned into bus cycles on the chip,
// and the configuration bits that drive its chip-enable pin.
#include "slc_controller.h"

#include <array>

namespace platform::hw {
namespace {

// Rows are found by offset, except SLC_DATA: the data path records its writes by row number, so
// that entry must stay at kDataRow. A row without a direction is read-write.
constexpr std::array<RegisterInfo, 9> kRegisters{{
    {slc::kData, "SLC_DATA", 0},
    {slc::kAddress, "SLC_ADDR", 0, RegisterDirection::WriteOnly},
    {slc::kCommand, "SLC_CMD", 0, RegisterDirection::WriteOnly},
    {slc::kControl, "SLC_CTRL", 0},
    {slc::kConfig, "SLC_CFG", 0},
    {slc::kStatus, "SLC_STAT", 0, RegisterDirection::ReadOnly},
    {slc::kIntEnable, "SLC_IEN", 0},
    {slc::kIntClear, "SLC_ICR", 0, RegisterDirection::WriteOnly},
    {slc::kTiming, "SLC_TAC", 0},
}};
static_assert(kRegisters[SlcController::kDataRow].offset == slc::kData);

}  // namespace

SlcController::SlcController(ProtocolChecker& checker, Counters& counters, AccessTrace& trace,
                             NandClock& clock)
    : chip_(checker, counters, trace, clock),
      counters_(counters),
      clock_(clock),
      registers_("SLC", kRegisters),
      checker_(checker) {
    // The cycle times start at 0, so without this call data accesses would take no time until
    // SLC_TAC was written.
    setTiming(registers_.value(slc::kTiming));
}

// Switching the clock on ends a stretch of refused accesses, so the next access without it is
// reported again.
void SlcController::setClock(bool on) {
    clockOn_ = on;
    if (on) clockOffReported_ = false;
}

// Reports the first access of a stretch and stays silent for the rest. The 0 is what read hands
// back as the register's value; write ignores it.
ULONG SlcController::usedWithoutClock(const char* access, ULONG offset) {
    if (!clockOffReported_) {
        checker_.report(ViolationKind::ClockOff, "SLC %s of %s while FLASHCLK_CTRL bit 0 is clear",
                        access, registers_.name(offset));
        clockOffReported_ = true;
    }
    return 0;
}

// Resetting the table changes only stored values, so configuration and timing go through their
// setters again to bring the chip-enable pin and the cycle times into line.
void SlcController::powerOn() {
    registers_.reset(true);
    setConfig(registers_.value(slc::kConfig));
    setTiming(registers_.value(slc::kTiming));
}

// The sums are worked out once here, so that each data access adds a single ready-made time to the
// clock.
void SlcController::setTiming(ULONG value) {
    registers_.set(slc::kTiming, value);
    readCycle_ = registerAccess_ + bus::cycles(bus::readStrobeCycles(value));
    writeCycle_ = registerAccess_ + bus::cycles(bus::writeStrobeCycles(value));
}

void SlcController::setConfig(ULONG value) {
    registers_.set(slc::kConfig, value);
    chip_.setChipEnable((value & slc::kConfigForceChipEnable) != 0);
}

// The caller has already advanced the clock and handled the data register itself.
ULONG SlcController::readRegister(ULONG offset) {
    switch (offset) {
        case slc::kStatus:
            // Status comes from the chip at each read; the value in the register table is not
            // used.
            ++counters_.statusPolls;
            return chip_.poll() ? slc::kStatusReady : 0;
        case slc::kControl:  // the reset bit clears itself
            return 0;
        case slc::kConfig:
        case slc::kIntEnable:
        case slc::kTiming:
            return registers_.value(offset);
        default:  // address, command and interrupt clear are write-only
            registers_.refuseRead(offset);
            return 0;
    }
}

// By now recordWrite has counted the write, so one refused below still shows in the write records.
// The chip takes only the low byte: 0x1FF reaches it as 0xFF.
void SlcController::writeRegister(ULONG offset, ULONG value) {
    const auto byte = static_cast<BYTE>(value);
    switch (offset) {
        case slc::kAddress:
            chip_.address(byte);
            return;
        case slc::kCommand:
            chip_.command(byte);
            return;
        case slc::kControl:
            if ((value & slc::kControlReset) != 0) {
                // The write records survive this reset, unlike powerOn. Configuration returns to
                // 0, so the setter below also releases chip enable.
                registers_.reset(false);
                setConfig(registers_.value(slc::kConfig));
                setTiming(registers_.value(slc::kTiming));
            }
            return;
        case slc::kConfig:
            setConfig(value);
            return;
        case slc::kIntEnable:
        case slc::kIntClear:
            registers_.set(offset, value);
            return;
        case slc::kTiming:
            setTiming(value);
            return;
        default:  // status is read-only
            registers_.refuseWrite(offset, value);
            return;
    }
}

// Looks without side effects: no time passes, no poll is counted and no fault is reported, and it
// answers with the clock off too. Registers it does not serve give 0.
ULONG SlcController::peek(ULONG offset) const {
    switch (offset) {
        case slc::kStatus:
            return chip_.ready() ? slc::kStatusReady : 0;
        case slc::kConfig:
        case slc::kIntEnable:
        case slc::kTiming:
            return registers_.value(offset);
        default:
            return 0;
    }
}

}  // namespace platform::hw

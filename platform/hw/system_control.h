// The system control block, as far as the NAND flash needs it: the flash clock control register
// (bit 0 and bit 2 switch the SLC controller's clocks on), kept as written. Every other register
// of the block is logged and counted as not modelled.
#pragma once

#include "nand_clock.h"
#include "register_file.h"

namespace platform::hw {

class SystemControl {
  public:
    explicit SystemControl(NandClock& clock);
    ULONG read(ULONG offset);
    void write(ULONG offset, ULONG value);
    void powerOn() { registers_.reset(true); }
    ULONG flashClockControl() const { return registers_.value(syscon::kFlashClockControl); }
    const char* registerName(ULONG offset) const { return registers_.name(offset); }

  private:
    NandClock& clock_;
    RegisterFile registers_;
};

}  // namespace platform::hw

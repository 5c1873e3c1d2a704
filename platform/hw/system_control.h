// The system control block, as far as the NAND flash needs it: the flash clock control register
// (bit 0 and bit 2 switch the SLC controller's clocks on), kept as written, 0x05 at power-on.
// Bit 0 gates the SLC controller, and every change of it goes to the controller and to the
// protocol checker. Every other register of the block is logged and counted as not modelled.
#pragma once

#include "nand_clock.h"
#include "protocol_checker.h"
#include "register_file.h"
#include "slc_controller.h"

namespace platform::hw {

class SystemControl {
  public:
    SystemControl(NandClock& clock, SlcController& slc, ProtocolChecker& checker);
    ULONG read(ULONG offset);
    void write(ULONG offset, ULONG value);
    void powerOn();
    ULONG flashClockControl() const { return registers_.value(syscon::kFlashClockControl); }
    const char* registerName(ULONG offset) const { return registers_.name(offset); }

  private:
    void setFlashClock(ULONG value);

    NandClock& clock_;
    SlcController& slc_;
    ProtocolChecker& checker_;
    RegisterFile registers_;
};

}  // namespace platform::hw

// The GPIO block's output port: output set (write: ones set outputs), output clear (write: ones
// clear outputs) and output state (read). The output bit given by the chip's writeEnableMask
// drives the NAND chip's write-protect line. Reading set or clear, or writing the state, is a
// driver error; inputs, directions and the other ports are logged and counted as not modelled.
#pragma once

#include "nand_chip.h"
#include "register_file.h"

namespace platform::hw {

class GpioBlock {
  public:
    GpioBlock(NandChip& chip, NandClock& clock);
    ULONG read(ULONG offset);
    void write(ULONG offset, ULONG value);
    // Power-on state (all outputs low), with the write-protect line on output bits `mask`.
    void powerOn(ULONG writeProtectMask);
    ULONG outputs() const { return registers_.value(gpio::kOutputState); }
    const char* registerName(ULONG offset) const { return registers_.name(offset); }

  private:
    void setOutputs(ULONG value);

    NandChip& chip_;
    NandClock& clock_;
    RegisterFile registers_;
    ULONG writeProtectMask_ = 0;
};

}  // namespace platform::hw

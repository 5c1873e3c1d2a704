// The SLC NAND controller in programmed-I/O use: every access to the data, address and command
// registers is one bus cycle to the chip. Modelled: data (read: next byte in bits 0-7; write: a
// byte), address, command, control (bit 2 resets the controller's registers), configuration
// (bit 5 forces chip enable; other bits are kept but select nothing: there is no DMA, no
// hardware ECC and only the 8-bit bus), status (bit 0 = chip ready; each read is one poll),
// interrupt enable, interrupt clear and timing (kept as written). Not modelled: the stop,
// interrupt status, interrupt set, transfer count, ECC and DMA data registers.
#pragma once

#include "chip_pins.h"
#include "nand_chip.h"
#include "register_file.h"

namespace platform::hw {

class SlcController {
  public:
    SlcController(NandChip& chip, ChipPins& pins, Counters& counters);

    ULONG read(ULONG offset);
    void write(ULONG offset, ULONG value);
    // Power-on state: registers to their reset values, write records cleared.
    void powerOn();

    ULONG peek(ULONG offset) const;
    RegisterWrites writes(ULONG offset) const { return registers_.writes(offset); }

  private:
    void setConfig(ULONG value);

    NandChip& chip_;
    ChipPins& pins_;
    Counters& counters_;
    RegisterFile registers_;
};

}  // namespace platform::hw

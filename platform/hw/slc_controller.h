// The SLC NAND controller in programmed-I/O use: every access to the data, address and command
// registers is one bus cycle to the chip. Modelled: data (read: next byte in bits 0-7; write: a
// byte), address, command, control (bit 2 resets the controller's registers), configuration
// (bit 5 forces chip enable; other bits are kept but select nothing: there is no DMA, no
// hardware ECC and only the 8-bit bus), status (bit 0 = chip ready; each read is one poll),
// interrupt enable, interrupt clear and timing (kept as written). Address, command and interrupt
// clear are write-only and status is read-only: the other direction is a driver error. Not
// modelled: the stop, interrupt status, interrupt set, transfer count, ECC and DMA data registers.
//
// The data register's path is inline: a page is 2112 accesses to it.
#pragma once

#include "chip_pins.h"
#include "nand_chip.h"
#include "register_file.h"

namespace platform::hw {

class SlcController {
  public:
    SlcController(NandChip& chip, ChipPins& pins, Counters& counters);

    ULONG read(ULONG offset) {
        if (offset == slc::kData) return chip_.readData();
        return readRegister(offset);
    }
    void write(ULONG offset, ULONG value) {
        if (!registers_.recordWrite(offset, value)) return;
        if (offset == slc::kData) {
            chip_.writeData(static_cast<BYTE>(value));
            return;
        }
        writeRegister(offset, value);
    }
    // Power-on state: registers to their reset values, write records cleared.
    void powerOn();

    ULONG peek(ULONG offset) const;
    RegisterWrites writes(ULONG offset) const { return registers_.writes(offset); }
    const char* registerName(ULONG offset) const { return registers_.name(offset); }

  private:
    ULONG readRegister(ULONG offset);
    void writeRegister(ULONG offset, ULONG value);
    void setConfig(ULONG value);

    NandChip& chip_;
    ChipPins& pins_;
    Counters& counters_;
    RegisterFile registers_;
};

}  // namespace platform::hw

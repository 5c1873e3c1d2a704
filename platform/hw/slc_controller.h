// The SLC NAND controller in programmed-I/O use: every access to the data, address and command
// registers is one bus cycle to the chip. Modelled: data (read: next byte in bits 0-7; write: a
// byte), address, command, control (bit 2 resets the controller's registers), configuration
// (bit 5 forces chip enable; other bits are kept but select nothing: there is no DMA, no
// hardware ECC and only the 8-bit bus), status (bit 0 = chip ready; each read is one poll),
// interrupt enable, interrupt clear and timing (kept as written). Address, command and interrupt
// clear are write-only and status is read-only: the other direction is a driver error. Not
// modelled: the stop, interrupt status, interrupt set, transfer count, ECC and DMA data registers.
//
// The controller runs on the clock that FLASHCLK_CTRL bit 0 of system control gates: with it off
// every register reads 0 and writes change nothing, and the checker records one ClockOff
// violation per stretch of such accesses.
//
// The controller owns the chip wired to it, so the data register's path (inline: a page is 2112
// accesses to it) reaches the chip without a pointer to follow.
//
// Time: each access advances the board's clock by one AHB transfer, and an access to the data,
// address or command register by the NAND strobe too, as SLC_TAC sets it (see bus:: in
// platform/board.h). The controller holds a data-register access while the chip is busy, so such
// an access first waits for the chip. A status read is one look at R/B.
#pragma once

#include "chip_pins.h"
#include "nand_chip.h"
#include "register_file.h"

namespace platform::hw {

class SlcController {
  public:
    SlcController(ProtocolChecker& checker, Counters& counters, AccessTrace& trace,
                  NandClock& clock);

    NandChip& chip() { return chip_; }
    const NandChip& chip() const { return chip_; }

    ULONG read(ULONG offset) {
        if (!clockOn_) return usedWithoutClock("read", offset);
        if (offset == slc::kData) {
            chip_.holdForData(true);
            clock_.advance(readCycle_);
            return chip_.readData();
        }
        clock_.advance(registerAccess_);
        return readRegister(offset);
    }
    void write(ULONG offset, ULONG value) {
        if (!clockOn_) {
            usedWithoutClock("write", offset);
            return;
        }
        if (offset == slc::kData) {
            chip_.holdForData(false);
            clock_.advance(writeCycle_);
            registers_.recordWriteAt(kDataRow, value);
            chip_.writeData(static_cast<BYTE>(value));
            return;
        }
        const bool strobe = offset == slc::kCommand || offset == slc::kAddress;
        clock_.advance(strobe ? writeCycle_ : registerAccess_);
        if (registers_.recordWrite(offset, value)) writeRegister(offset, value);
    }
    // The quick way: a data cycle the chip takes inline, which changes nothing outside the chip's
    // page register and column, or a status read (a poll changes nothing but the time and the
    // count of polls). False (and nothing done) for any other access.
    bool readQuickly(ULONG offset, ULONG& value) {
        if (!clockOn_) return false;
        if (offset == slc::kStatus) {
            clock_.advance(registerAccess_);
            ++counters_.statusPolls;
            value = chip_.poll() ? slc::kStatusReady : 0;
            return true;
        }
        BYTE byte;
        if (offset != slc::kData || !chip_.readQuickly(byte)) return false;
        clock_.advance(readCycle_);
        value = byte;
        return true;
    }
    bool writeQuickly(ULONG offset, ULONG value) {
        if (offset != slc::kData || !clockOn_ || !chip_.writeQuickly(static_cast<BYTE>(value)))
            return false;
        clock_.advance(writeCycle_);
        registers_.recordWriteAt(kDataRow, value);
        return true;
    }
    // Power-on state: registers to their reset values, write records cleared.
    void powerOn();
    // FLASHCLK_CTRL bit 0, as system control drives it.
    void setClock(bool on);

    ULONG peek(ULONG offset) const;
    RegisterWrites writes(ULONG offset) const { return registers_.writes(offset); }
    const char* registerName(ULONG offset) const { return registers_.name(offset); }

    static constexpr std::size_t kDataRow = 0;  // of the register table

  private:
    ULONG readRegister(ULONG offset);
    void writeRegister(ULONG offset, ULONG value);
    void setConfig(ULONG value);
    void setTiming(ULONG value);
    ULONG usedWithoutClock(const char* access, ULONG offset);

    NandChip chip_;
    Counters& counters_;
    NandClock& clock_;
    const SimTime registerAccess_ = bus::cycles(bus::kRegisterAccessCycles);
    SimTime readCycle_ = 0;   // of the data register, with its strobe
    SimTime writeCycle_ = 0;  // of the data, address and command registers
    RegisterFile registers_;
    ProtocolChecker& checker_;
    bool clockOn_ = true;
    bool clockOffReported_ = false;
};

}  // namespace platform::hw

// Programmed I/O to the SLC NAND controller: one register access per command, address or data
// byte, polling of the ready bit, and the holds on the lock, chip enable and write enable.
#include <ceddk.h>

#include "fmd/controller/nand_bus.h"
#include "fmd/controller/nand_controller.h"
#include "fmd/controller/nand_registers.h"

namespace nand {

namespace {

// The offset is in bytes; registerAt turns it into a ULONG index, so 0x10 selects element 4. The
// window must be mapped first.
volatile ULONG* slc(ULONG offset) { return registerAt(nandContext.slcRegs, offset); }

}  // namespace

void sendCommand(BYTE command) { OUTREG32(slc(kSlcCommand), command); }

void sendData(const BYTE* bytes, int count) {
    for (int i = 0; i < count; ++i) OUTREG32(slc(kSlcData), bytes[i]);
}

// Row 0x11170 goes out as 0x70, 0x11, 0x01. With four address cycles the last byte is not sent, so
// rows above 0xFFFF cannot be reached.
void sendPageAddress(DWORD column, DWORD row) {
    const BYTE cycles[5] = {
        static_cast<BYTE>(column),   static_cast<BYTE>(column >> 8),   static_cast<BYTE>(row),
        static_cast<BYTE>(row >> 8), static_cast<BYTE>(row >> 16 & 1),
    };
    NandWriteAddress(cycles, static_cast<int>(nandContext.addressCycles));
}

BYTE readStatus() {
    sendCommand(kCmdStatus);
    BYTE status = 0;
    NandReadBytes(&status, 1);
    return status;
}

// A count of zero or less returns false without reading the register.
bool pollReady(int polls) {
    for (int i = 0; i < polls; ++i) {
        if (INREG32(slc(kSlcStatus)) & kStatusReady) return true;
    }
    return false;
}

// The long poll runs only when the short one fails: with 2 polls, at most 2 + 262144 reads.
bool waitReady(int polls) { return pollReady(polls) || pollReady(kBusyPollLimit); }

// The lock is an event, which records no owning thread, so a nested hold is not recognised as the
// thread's own.
LockHold::LockHold() { WaitForSingleObject(nandContext.lock, INFINITE); }
LockHold::~LockHold() { EventModify(nandContext.lock, EVENT_SET); }

// One configuration bit, not a count: the end of an inner hold would drop chip enable for the
// outer one.
ChipEnableHold::ChipEnableHold() { SETREG32(slc(kSlcConfig), kConfigForceChipEnable); }
ChipEnableHold::~ChipEnableHold() { CLRREG32(slc(kSlcConfig), kConfigForceChipEnable); }

WriteEnableHold::WriteEnableHold() {
    OUTREG32(registerAt(nandContext.gpioRegs, kGpioOutputSet), writeEnableMask);
}
WriteEnableHold::~WriteEnableHold() {
    OUTREG32(registerAt(nandContext.gpioRegs, kGpioOutputClear), writeEnableMask);
}

}  // namespace nand

void NandWriteAddress(const BYTE* address, int count) {
    for (int i = 0; i < count; ++i) OUTREG32(nand::slc(nand::kSlcAddress), address[i]);
}

// Each read of the data register takes the next byte from the chip, so successive calls continue
// where the last one stopped.
void NandReadBytes(BYTE* buffer, int count) {
    for (int i = 0; i < count; ++i) {
        buffer[i] = static_cast<BYTE>(INREG32(nand::slc(nand::kSlcData)));
    }
}

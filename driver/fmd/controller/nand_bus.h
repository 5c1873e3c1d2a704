// Bus cycles of the controller layer and the scoped holds every operation is built from: the
// driver's NAND lock, the forced chip enable and the write-enable output. A hold releases what it
// took when it goes out of scope, so every exit of an operation, failures included, leaves the
// lock free and chip enable and write enable off; holds declared lock first, then write enable,
// then chip enable are released in the order the hardware wants: chip enable, write enable, lock.
#pragma once

#include "fmd/nand_context.h"

namespace nand {

void sendCommand(BYTE command);
void sendData(const BYTE* bytes, int count);
// Address cycles of a page access: column bytes 0-1, row bytes 0-2, the first `addressCycles`.
void sendPageAddress(DWORD column, DWORD row);
// The status byte of the last program or erase (command 0x70).
BYTE readStatus();

// Reads the status register at most `polls` times in a row, without delay; true at the first
// read that shows the chip ready.
bool pollReady(int polls);

// The wait after a read, program, erase or reset command: the `polls` the operation is given,
// then, for a chip that is busy longer, up to kBusyPollLimit further polls. This controller does
// not hold data-register accesses while the chip is busy, so no data may be moved before the
// chip shows ready. False when it never did.
bool waitReady(int polls);
inline constexpr int kBusyPollLimit = 1 << 18;

class LockHold {
  public:
    LockHold();
    ~LockHold();
    LockHold(const LockHold&) = delete;
    LockHold& operator=(const LockHold&) = delete;
};

class ChipEnableHold {
  public:
    ChipEnableHold();
    ~ChipEnableHold();
    ChipEnableHold(const ChipEnableHold&) = delete;
    ChipEnableHold& operator=(const ChipEnableHold&) = delete;
};

class WriteEnableHold {
  public:
    WriteEnableHold();
    ~WriteEnableHold();
    WriteEnableHold(const WriteEnableHold&) = delete;
    WriteEnableHold& operator=(const WriteEnableHold&) = delete;
};

}  // namespace nand

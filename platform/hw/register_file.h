// The registers of one device model, named once in a table (offset, name, reset value): their
// current values and a record of the writes made to each. The model's read and write callbacks
// decode offsets in one switch and keep their values here.
#pragma once

#include <span>
#include <vector>

#include "platform/board.h"

namespace platform::hw {

struct RegisterInfo {
    ULONG offset;
    const char* name;
    ULONG resetValue;
};

class RegisterFile {
  public:
    // `block` names the device in bus fault reports.
    RegisterFile(const char* block, std::span<const RegisterInfo> table);

    // Values to their reset values; the write records are kept unless `clearRecords`.
    void reset(bool clearRecords);
    // Value of the register at `offset` (0 for an offset not in the table).
    ULONG value(ULONG offset) const;
    void set(ULONG offset, ULONG value);
    // Records a write; false (and a bus fault) when no register of the table is at `offset`.
    bool recordWrite(ULONG offset, ULONG value);
    RegisterWrites writes(ULONG offset) const;

    // Bus faults for accesses the model does not implement.
    void unimplementedRead(ULONG offset) const;
    void unimplementedWrite(ULONG offset, ULONG value) const;

  private:
    int indexOf(ULONG offset) const;

    const char* block_;
    std::span<const RegisterInfo> table_;
    std::vector<ULONG> values_;
    std::vector<RegisterWrites> writes_;
};

}  // namespace platform::hw

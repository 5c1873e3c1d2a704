// The registers of one device model, named once in a table (offset, name, reset value, direction):
// their current values and a record of the writes made to each. The model's read and write
// callbacks decode offsets in one switch and keep their values here; an offset finds its register
// by one table look-up, since the data register is hit once per byte on the bus.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/board.h"

namespace platform::hw {

enum class RegisterDirection { ReadWrite, ReadOnly, WriteOnly };

struct RegisterInfo {
    ULONG offset;
    const char* name;
    ULONG resetValue;
    RegisterDirection direction = RegisterDirection::ReadWrite;
};

class RegisterFile {
  public:
    static constexpr std::size_t kMaxRegisters = 16;

    // `block` names the device in bus fault reports. Offsets are multiples of 4 in the window.
    RegisterFile(const char* block, std::span<const RegisterInfo> table);

    // Values to their reset values; the write records are kept unless `clearRecords`.
    void reset(bool clearRecords);
    // Value of the register at `offset` (0 for an offset not in the table).
    ULONG value(ULONG offset) const {
        const int i = indexOf(offset);
        return i < 0 ? 0 : values_[i];
    }
    void set(ULONG offset, ULONG value) {
        const int i = indexOf(offset);
        if (i >= 0) values_[i] = value;
    }
    // Records a write; false (and a not-modelled bus fault) when no register of the table is at
    // `offset`.
    bool recordWrite(ULONG offset, ULONG value) {
        const int i = indexOf(offset);
        if (i < 0) {
            refuseWrite(offset, value);
            return false;
        }
        recordWriteAt(static_cast<std::size_t>(i), value);
        return true;
    }
    // Records a write to the register in row `index` of the table.
    void recordWriteAt(std::size_t index, ULONG value) {
        ++writes_[index].count;
        writes_[index].last = value;
    }
    RegisterWrites writes(ULONG offset) const;
    // The register's name for traces ("-" for an offset not in the table).
    const char* name(ULONG offset) const;

    // Bus faults for accesses the model does not carry out: a driver error when the register is
    // there but does not go that way (a read of a write-only register, a write to a read-only
    // one), not modelled otherwise.
    void refuseRead(ULONG offset) const;
    void refuseWrite(ULONG offset, ULONG value) const;

  private:
    int indexOf(ULONG offset) const {
        return offset < kWindowSize && offset % 4 == 0 ? index_[offset / 4] : -1;
    }

    const char* block_;
    std::span<const RegisterInfo> table_;
    std::array<std::int8_t, kWindowSize / 4> index_;
    std::array<ULONG, kMaxRegisters> values_{};
    std::array<RegisterWrites, kMaxRegisters> writes_{};
};

}  // namespace platform::hw

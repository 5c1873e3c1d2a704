// The register table of a device model: values, reset, the record of writes, and a bus-fault
// report for every access the model does not carry out, told apart by whose fault it is.
#include "register_file.h"

#include <cassert>
#include <cstdio>

#include "platform/io_space.h"

namespace platform::hw {

// Builds the look-up from offset to table row, one slot per 4-byte word, with -1 where there is no
// register: offset 8 uses slot 2. The table is held as a span, not copied, so it must outlive this
// object.
RegisterFile::RegisterFile(const char* block, std::span<const RegisterInfo> table)
    : block_(block), table_(table) {
    assert(table_.size() <= kMaxRegisters);
    index_.fill(-1);
    for (std::size_t i = 0; i < table_.size(); ++i) {
        assert(table_[i].offset < kWindowSize && table_[i].offset % 4 == 0);
        index_[table_[i].offset / 4] = static_cast<std::int8_t>(i);
    }
    // The values start as zeros; this loads the table's own reset values.
    reset(true);
}

// Changes stored values only. A model that derives other state from a register has to apply it
// again afterwards, as SlcController does.
void RegisterFile::reset(bool clearRecords) {
    for (std::size_t i = 0; i < table_.size(); ++i) values_[i] = table_[i].resetValue;
    if (clearRecords) writes_.fill(RegisterWrites{});
}

RegisterWrites RegisterFile::writes(ULONG offset) const {
    const int i = indexOf(offset);
    return i < 0 ? RegisterWrites{} : writes_[i];
}

const char* RegisterFile::name(ULONG offset) const {
    const int i = indexOf(offset);
    return i < 0 ? "-" : table_[i].name;
}

// Only reports; the caller chooses what the read returns. The test for a row comes first because
// -1 must not index the table.
void RegisterFile::refuseRead(ULONG offset) const {
    const int i = indexOf(offset);
    char line[120];
    if (i >= 0 && table_[i].direction == RegisterDirection::WriteOnly) {
        std::snprintf(line, sizeof line, "%s: read of write-only register %s at offset 0x%03X",
                      block_, table_[i].name, offset);
        reportBusFault(BusFaultKind::DriverError, line);
        return;
    }
    // Also reached for a register the table lists as readable when the model's own switch does not
    // serve it; the report then gives its name.
    std::snprintf(line, sizeof line, "%s: read of %s at offset 0x%03X is not modelled", block_,
                  i < 0 ? "an unknown register" : table_[i].name, offset);
    reportBusFault(BusFaultKind::NotModelled, line);
}

// The counterpart of refuseRead, with the refused value in the report. It neither stores the value
// nor touches the write records.
void RegisterFile::refuseWrite(ULONG offset, ULONG value) const {
    const int i = indexOf(offset);
    char line[120];
    if (i >= 0 && table_[i].direction == RegisterDirection::ReadOnly) {
        std::snprintf(line, sizeof line,
                      "%s: write of 0x%08X to read-only register %s at offset 0x%03X", block_,
                      value, table_[i].name, offset);
        reportBusFault(BusFaultKind::DriverError, line);
        return;
    }
    std::snprintf(line, sizeof line, "%s: write of 0x%08X to %s at offset 0x%03X is not modelled",
                  block_, value, i < 0 ? "an unknown register" : table_[i].name, offset);
    reportBusFault(BusFaultKind::NotModelled, line);
}

}  // namespace platform::hw

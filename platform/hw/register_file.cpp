// The register table of a device model: values, reset, the record of writes, and a bus-fault
// report for every access to a register the model does not handle.
#include "register_file.h"

#include <cstdio>

#include "platform/io_space.h"

namespace platform::hw {

RegisterFile::RegisterFile(const char* block, std::span<const RegisterInfo> table)
    : block_(block), table_(table), values_(table.size()), writes_(table.size()) {
    reset(true);
}

void RegisterFile::reset(bool clearRecords) {
    for (std::size_t i = 0; i < table_.size(); ++i) values_[i] = table_[i].resetValue;
    if (clearRecords) writes_.assign(table_.size(), RegisterWrites{});
}

int RegisterFile::indexOf(ULONG offset) const {
    for (std::size_t i = 0; i < table_.size(); ++i) {
        if (table_[i].offset == offset) return static_cast<int>(i);
    }
    return -1;
}

ULONG RegisterFile::value(ULONG offset) const {
    const int i = indexOf(offset);
    return i < 0 ? 0 : values_[i];
}

void RegisterFile::set(ULONG offset, ULONG value) {
    const int i = indexOf(offset);
    if (i >= 0) values_[i] = value;
}

bool RegisterFile::recordWrite(ULONG offset, ULONG value) {
    const int i = indexOf(offset);
    if (i < 0) {
        unimplementedWrite(offset, value);
        return false;
    }
    ++writes_[i].count;
    writes_[i].last = value;
    return true;
}

RegisterWrites RegisterFile::writes(ULONG offset) const {
    const int i = indexOf(offset);
    return i < 0 ? RegisterWrites{} : writes_[i];
}

void RegisterFile::unimplementedRead(ULONG offset) const {
    const int i = indexOf(offset);
    char line[120];
    std::snprintf(line, sizeof line, "%s: read of %s at offset 0x%03X is not modelled", block_,
                  i < 0 ? "an unknown register" : table_[i].name, offset);
    reportBusFault(line);
}

void RegisterFile::unimplementedWrite(ULONG offset, ULONG value) const {
    const int i = indexOf(offset);
    char line[120];
    std::snprintf(line, sizeof line, "%s: write of 0x%08X to %s at offset 0x%03X is not modelled",
                  block_, value, i < 0 ? "an unknown register" : table_[i].name, offset);
    reportBusFault(line);
}

}  // namespace platform::hw

// The physical address space behind MmMapIoSpace, for the device models of the board: a model
// claims a physical window and answers the 32-bit reads and writes the driver makes in it, in the
// manner of a memory region with read and write callbacks. The bus keeps a log of every access it
// could not deliver properly (unaligned, outside the mapped size, at an address nobody mapped) and
// of every access a model reports it does not implement.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "../ce_types.h"

namespace platform {

class CE_EXPORT IoDevice {
  public:
    virtual ~IoDevice();
    // `offset` is relative to the window's base and always a multiple of 4 inside the window.
    virtual ULONG read(ULONG offset) = 0;
    virtual void write(ULONG offset, ULONG value) = 0;
};

// Gives the physical range [base, base + size) to `device`, which must outlive the process's use
// of the bus. Windows must not overlap. A second claim of the same base replaces the device.
CE_EXPORT void attachIoWindow(ULONG base, ULONG size, IoDevice& device);

// The bus fault log: one line per faulty access, oldest first.
CE_EXPORT void reportBusFault(const std::string& description);
CE_EXPORT std::vector<std::string> busFaults();
CE_EXPORT std::size_t busFaultCount();
CE_EXPORT void clearBusFaults();

}  // namespace platform

// The physical address space behind MmMapIoSpace, for the device models of the board: a model
// claims a physical window and answers the 32-bit reads and writes the driver makes in it, in the
// manner of a memory region with read and write callbacks. The bus keeps a log of every access it
// could not deliver properly and of every access a model refuses, in two kinds, as device
// emulators tell guest errors from unimplemented features:
// - a driver error: an access no correct driver makes (unaligned, outside the mapped size, at an
//   address nobody mapped, a bad unmap, a read of a write-only register, a write to a read-only
//   one);
// - not modelled: an access the hardware would answer but the model does not implement (a
//   register the model leaves out), a gap of the model rather than of the driver.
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
    // The bus takes no lock around the call: a device reached from several threads serialises
    // its accesses itself.
    virtual ULONG read(ULONG offset) = 0;
    virtual void write(ULONG offset, ULONG value) = 0;
};

// Gives the physical range [base, base + size) to `device`, which must outlive the process's use
// of the bus. Windows must not overlap. A second claim of the same base replaces the device.
CE_EXPORT void attachIoWindow(ULONG base, ULONG size, IoDevice& device);

enum class BusFaultKind { DriverError, NotModelled };

struct BusFault {
    BusFaultKind kind;
    std::string description;
};

// The bus fault log, oldest first. Each fault is also printed to standard error with its kind.
CE_EXPORT void reportBusFault(BusFaultKind kind, const std::string& description);
CE_EXPORT std::vector<BusFault> busFaultRecords();
// The descriptions alone.
CE_EXPORT std::vector<std::string> busFaults();
CE_EXPORT std::size_t busFaultCount();
CE_EXPORT std::size_t busFaultCount(BusFaultKind kind);
CE_EXPORT void clearBusFaults();
CE_EXPORT const char* toString(BusFaultKind kind);

}  // namespace platform

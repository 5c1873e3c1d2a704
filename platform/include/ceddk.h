// The driver kit's view of physical memory: PHYSICAL_ADDRESS, mapping a physical register window
// into the caller's address space, and the 32-bit register access macros.
//
// A mapped window is not memory. MmMapIoSpace hands out an address inside a reserved range that
// cannot be touched (a plain dereference faults at once); every access goes through
// READ_REGISTER_ULONG / WRITE_REGISTER_ULONG, directly or through the INREG32 family, and is
// dispatched to the device model that owns the physical window. Accesses must be 32-bit aligned
// and inside the mapped size; anything else is logged and counted by the bus (platform/io_space.h),
// reads then return 0 and writes are dropped.
#pragma once

#include "windows.h"

// A 64-bit physical address with its two 32-bit halves, as the driver kit declares it.
union PHYSICAL_ADDRESS {
    __extension__ struct {
        DWORD LowPart;
        LONG HighPart;
    };
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
};
using PPHYSICAL_ADDRESS = PHYSICAL_ADDRESS*;

extern "C" {
// Maps `size` bytes at `physical` (uncached on this board whatever `cacheEnable` says). NULL when
// no device owns the whole range, when `size` is 0, or when the mapping is made to fail by the
// host (platform::KernelFaults).
CE_EXPORT PVOID MmMapIoSpace(PHYSICAL_ADDRESS physical, ULONG size, BOOL cacheEnable);
// Releases a mapping made by MmMapIoSpace; `address` must be the address it returned. An unknown
// address is logged and counted as a bus fault.
CE_EXPORT void MmUnmapIoSpace(PVOID address, ULONG size);

// One 32-bit register access at a mapped address.
CE_EXPORT ULONG READ_REGISTER_ULONG(volatile ULONG* address);
CE_EXPORT void WRITE_REGISTER_ULONG(volatile ULONG* address, ULONG value);
}

#define INREG32(address) READ_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(address))
#define OUTREG32(address, value) \
    WRITE_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(address), static_cast<ULONG>(value))
// Read-modify-write: two bus accesses, as on the device.
#define SETREG32(address, bits) OUTREG32(address, INREG32(address) | static_cast<ULONG>(bits))
#define CLRREG32(address, bits) OUTREG32(address, INREG32(address) & ~static_cast<ULONG>(bits))

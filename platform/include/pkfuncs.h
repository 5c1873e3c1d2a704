// Kernel functions for drivers: I/O controls to the hardware abstraction layer, and binding a
// device interrupt to an event.
//
// Logical interrupts (SYSINTR values) are handed out by IOCTL_HAL_REQUEST_SYSINTR for an IRQ
// number of the SoC (0-95: three interrupt controllers of 32 lines) and given back by
// IOCTL_HAL_RELEASE_SYSINTR. InterruptInitialize binds a live SYSINTR to an event. The board
// model raises no interrupts: drivers on it poll their status registers.
#pragma once

#include "windows.h"

// I/O control codes of the hardware abstraction layer (device type 0x0101, buffered).
// Input: the DWORD IRQ number; output: the DWORD logical interrupt.
#define IOCTL_HAL_REQUEST_SYSINTR 0x01010098u
// Input: the DWORD logical interrupt; no output.
#define IOCTL_HAL_RELEASE_SYSINTR 0x010100D8u
// The board's query of the SLC NAND controller's base clock: no input; output: the DWORD rate in
// Hz.
#define IOCTL_HAL_SLC_CLOCK_RATE 0x01013004u

#define SYSINTR_UNDEFINED 0xFFFFFFFFu

extern "C" {
// FALSE with ERROR_NOT_SUPPORTED for an unknown code and ERROR_INVALID_PARAMETER for buffers that
// are missing or too small; `returned` (may be NULL) receives the bytes written to `out`.
CE_EXPORT BOOL KernelIoControl(DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize,
                               LPDWORD returned);
// Binds `event` to a live logical interrupt; FALSE for an unknown or already bound SYSINTR or a
// handle that is not an event.
CE_EXPORT BOOL InterruptInitialize(DWORD sysIntr, HANDLE event, LPVOID data, DWORD size);
// Unbinds the event from the logical interrupt (nothing for an unbound one).
CE_EXPORT void InterruptDisable(DWORD sysIntr);
// Acknowledges the interrupt's handling.
CE_EXPORT void InterruptDone(DWORD sysIntr);
}

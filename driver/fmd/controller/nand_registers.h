// The LPC32x0 register windows the controller layer maps, the registers and bits it uses in them,
// and the NAND command bytes it sends. Offsets are in bytes from the window's base.
#pragma once

#include <windows.h>

namespace nand {

// Physical windows and the sizes mapped.
inline constexpr ULONG kSysconBase = 0x40004000;
inline constexpr ULONG kSysconSize = 0xF0;
inline constexpr ULONG kSlcBase = 0x20020000;
inline constexpr ULONG kSlcSize = 0x3C;
inline constexpr ULONG kGpioBase = 0x40028000;
inline constexpr ULONG kGpioSize = 0x13C;

// SLC NAND controller.
inline constexpr ULONG kSlcData = 0x00;
inline constexpr ULONG kSlcAddress = 0x04;
inline constexpr ULONG kSlcCommand = 0x08;
inline constexpr ULONG kSlcControl = 0x10;
inline constexpr ULONG kSlcConfig = 0x14;
inline constexpr ULONG kSlcStatus = 0x18;
inline constexpr ULONG kSlcIntEnable = 0x20;
inline constexpr ULONG kSlcIntClear = 0x28;
inline constexpr ULONG kSlcTiming = 0x2C;

inline constexpr ULONG kControlReset = 4;
inline constexpr ULONG kConfigForceChipEnable = 0x20;
inline constexpr ULONG kStatusReady = 0x01;
inline constexpr ULONG kTimingValue = 0x31233113;

// System control: flash clock control, bit 0 and bit 2.
inline constexpr ULONG kFlashClockControl = 0xC8;
inline constexpr ULONG kFlashClockOn = 0x05;

// GPIO output set and clear registers.
inline constexpr ULONG kGpioOutputSet = 0x04;
inline constexpr ULONG kGpioOutputClear = 0x08;

// The controller's interrupt line.
inline constexpr DWORD kSlcIrq = 2;

// NAND command bytes.
inline constexpr BYTE kCmdRead = 0x00;
inline constexpr BYTE kCmdReadStart = 0x30;
inline constexpr BYTE kCmdProgram = 0x80;
inline constexpr BYTE kCmdProgramStart = 0x10;
inline constexpr BYTE kCmdErase = 0x60;
inline constexpr BYTE kCmdEraseStart = 0xD0;
inline constexpr BYTE kCmdStatus = 0x70;
inline constexpr BYTE kCmdReadId = 0x90;
inline constexpr BYTE kCmdReset = 0xFF;

inline constexpr BYTE kStatusFailed = 0x01;
// Bit 7 of the status byte: clear while the chip's write-protect input is active.
inline constexpr BYTE kStatusWritable = 0x80;

// Column of the spare area within a page.
inline constexpr DWORD kSpareColumn = 2048;

inline volatile ULONG* registerAt(volatile ULONG* window, ULONG offset) {
    return window + offset / sizeof(ULONG);
}

}  // namespace nand

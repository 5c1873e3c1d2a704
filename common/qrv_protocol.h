// The I/O control requests between the updater program and the boot-picture driver, sent with
// DeviceIoControl on the device "QRV1:". The codes are plain numbers, not built from device
// type, function, method and access fields. Every request answers exactly 1 for success and 0
// for failure; the driver never writes a returned byte count and never sets a thread error.
//
// - IOCTL_QRV_DISMOUNT: takes every partition of the flash store "MSFlash" off line; buffers
//   unused. When it fails the driver has already brought the partitions back.
// - IOCTL_QRV_MOUNT: brings every partition of "MSFlash" back on line; buffers unused.
// - IOCTL_QRV_WRITE_PICTURE: input = the bytes to store in the boot picture area (the program
//   sends width and height as signed 32-bit little-endian numbers, then the 5-6-5 pixels), input
//   length = their count; both non-zero, at most 4,980,736 bytes. The driver adds nothing.
// - IOCTL_QRV_READ_PICTURE: output = buffer for that many bytes read back from the area the last
//   successful write of the same driver load chose; both non-zero.
#pragma once

#include <windows.h>

inline constexpr DWORD IOCTL_QRV_DISMOUNT = 0x801;
inline constexpr DWORD IOCTL_QRV_MOUNT = 0x802;
inline constexpr DWORD IOCTL_QRV_WRITE_PICTURE = 0x803;
inline constexpr DWORD IOCTL_QRV_READ_PICTURE = 0x804;

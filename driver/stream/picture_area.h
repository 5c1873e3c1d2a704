// The boot picture area: 38 erase blocks of the NAND flash, found by a fixed rule over the
// blocks' status (skip the first 17 good blocks, take the next 38 good ones) and recorded
// nowhere on the flash. Byte i of a picture lies in picture sector i / 2048 at offset
// i mod 2048; picture sector s lies at page s mod 64 of the (s / 64)-th listed block.
#pragma once

#include <windows.h>

// Initialises the flash media driver afresh, chooses the area (two walks that must agree),
// checks that no listed block belongs to another owner of the chip and that `count` bytes fit,
// then erases each block, marks it reserved and writes the bytes, sector by sector. Walks that
// disagree or cannot read a block's status, a block of another owner and a request that cannot
// fit fail before anything is erased. A block whose erase, mark or sector write fails is erased,
// marked and written again; only a second failure in the update marks it bad. Every failure prints
// its reason and returns FALSE; the area then stays as far as the write got.
BOOL WriteBootPicture(const BYTE* data, DWORD count);

// Reads `count` bytes back from the area chosen by the last write of this library load, once a
// fresh walk has found that same area. FALSE without reading a sector when that write did not
// succeed, `count` cannot fit or the walk finds another area; FALSE with the output filled up
// to the failing sector when a sector cannot be read.
BOOL ReadBootPicture(BYTE* out, DWORD count);

// Releases what the last write's set-up of the flash media driver took on the host side
// (register mappings, interrupt, lock handles, codec tables, free-page counters) and writes no
// register, so the controller and its clock stay as the system's own flash driver needs them.
// Called when the library unloads, whose state and code go with it; afterwards a read fails
// until the next write.
void ReleaseBootPictureArea();

// The flash media driver operations (the Windows CE FMD interface) over the controller layer.
#pragma once

#include "fmd/nand_context.h"

PVOID FMD_Init(LPCWSTR registryPath, PVOID busIn, PVOID busOut);
BOOL FMD_Deinit(PVOID handle);
BOOL FMD_GetInfo(FlashInfo* info);
DWORD FMD_GetBlockStatus(BLOCK_ID block);
BOOL FMD_SetBlockStatus(BLOCK_ID block, DWORD status);
BOOL FMD_ReadSector(SECTOR_ADDR start, LPBYTE data, SectorInfo* info, DWORD count);
BOOL FMD_WriteSector(SECTOR_ADDR start, LPBYTE data, SectorInfo* info, DWORD count);
BOOL FMD_EraseBlock(BLOCK_ID block);

// Gives back everything a successful FMD_Init took on the host side (the free-block scan and its
// counters, register mappings, interrupt binding, events, lock handle, codec tables) and writes
// no register: the controller, its clock and the write-enable output stay as the last operation
// left them, for the system's own flash driver that shares them. For the library's unload;
// FMD_Deinit stays the failure exit of FMD_Init.
void ReleaseFlashMediaDriver();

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

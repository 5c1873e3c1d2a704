// The registry: keys and values under HKEY_LOCAL_MACHINE, held in memory by the stand-in. Key
// and value names match case-insensitively; deleting a key deletes its subkeys too, as on
// Windows CE. Results are ERROR_* codes (ERROR_SUCCESS = 0), not BOOLs.
#pragma once

#include "ce_kernel.h"

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;

#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000002u)))

// Value types.
#define REG_NONE 0u
#define REG_SZ 1u
#define REG_BINARY 3u
#define REG_DWORD 4u

// RegCreateKeyExW dispositions.
#define REG_CREATED_NEW_KEY 1u
#define REG_OPENED_EXISTING_KEY 2u

#define KEY_ALL_ACCESS 0x000F003Fu

#define ERROR_MORE_DATA 234L
#define ERROR_KEY_DELETED 1018L

extern "C" {
CE_EXPORT LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPCWSTR keyClass,
                               DWORD options, REGSAM access, LPSECURITY_ATTRIBUTES security,
                               PHKEY result, LPDWORD disposition);
CE_EXPORT LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY result);
CE_EXPORT LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type,
                              const BYTE* data, DWORD size);
// With a NULL data pointer (or a too small *size) *size receives the size the value needs.
CE_EXPORT LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type,
                                LPBYTE data, LPDWORD size);
CE_EXPORT LONG RegCloseKey(HKEY key);
CE_EXPORT LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey);
}

// The storage manager: stores (block devices such as the flash store "MSFlash") and their
// partitions, each mounted at a root folder such as "\FlashDisk". Store, search and partition
// handles are closed with CloseHandle (a search with FindClosePartition).
#pragma once

#include "ce_files.h"

#define PARTITIONNAMESIZE 32
#define FILESYSNAMESIZE 32
#define VOLUMENAMESIZE 64

using SECTORNUM = ULONGLONG;

struct PARTINFO {
    DWORD cbSize;  // set to sizeof(PARTINFO) by the caller
    WCHAR szPartitionName[PARTITIONNAMESIZE];
    WCHAR szFileSys[FILESYSNAMESIZE];
    WCHAR szVolumeName[VOLUMENAMESIZE];  // the folder the partition is mounted at
    SECTORNUM snNumSectors;
    FILETIME ftCreated;
    FILETIME ftLastModified;
    DWORD dwAttributes;
    BYTE bPartType;
};
using PPARTINFO = PARTINFO*;
static_assert(sizeof(PARTINFO) == 296, "PARTINFO has the platform's layout");

#define ERROR_BUSY 170L

extern "C" {
CE_EXPORT HANDLE OpenStore(LPCWSTR storeName);
CE_EXPORT HANDLE FindFirstPartition(HANDLE store, PPARTINFO info);
CE_EXPORT BOOL FindNextPartition(HANDLE search, PPARTINFO info);
CE_EXPORT BOOL FindClosePartition(HANDLE search);
CE_EXPORT HANDLE OpenPartition(HANDLE store, LPCWSTR partitionName);
CE_EXPORT BOOL DismountPartition(HANDLE partition);
CE_EXPORT BOOL MountPartition(HANDLE partition);
}

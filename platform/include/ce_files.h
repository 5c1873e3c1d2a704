// Files and directories of the device's file system. The stand-in keeps the device's files in a
// host folder (platform/device_folder.h); paths are device paths such as "\Windows\a.dll", with
// names matched case-insensitively. A name of the form "PFXn:" opens a stream device instead of
// a file. Failures return FALSE, INVALID_HANDLE_VALUE or the documented invalid value and set
// the error that GetLastError reports.
#pragma once

#include "ce_kernel.h"

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

struct OVERLAPPED;
using LPOVERLAPPED = OVERLAPPED*;
using PLONG = LONG*;

// Access rights and share modes.
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u

// Creation dispositions.
#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u

// Attributes.
#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu

// SetFilePointer origins and failure values.
#define FILE_BEGIN 0u
#define FILE_CURRENT 1u
#define FILE_END 2u
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu
#define INVALID_FILE_SIZE 0xFFFFFFFFu

#define ERROR_SHARING_VIOLATION 32L
#define ERROR_INVALID_NAME 123L
#define ERROR_NEGATIVE_SEEK 131L

extern "C" {
CE_EXPORT HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD shareMode,
                             LPSECURITY_ATTRIBUTES security, DWORD creation, DWORD flags,
                             HANDLE templateFile);
CE_EXPORT BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read,
                        LPOVERLAPPED overlapped);
CE_EXPORT BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written,
                         LPOVERLAPPED overlapped);
CE_EXPORT DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD origin);
CE_EXPORT DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh);
CE_EXPORT BOOL DeleteFileW(LPCWSTR name);
CE_EXPORT DWORD GetFileAttributesW(LPCWSTR name);
CE_EXPORT BOOL CreateDirectoryW(LPCWSTR name, LPSECURITY_ATTRIBUTES security);
}

// Kernel services: error codes, handles, events and waits, threads, time, local memory and the
// kernel debug output.
#pragma once

#include "ce_types.h"

// Error codes reported through GetLastError.
#define ERROR_SUCCESS 0L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_FILE_EXISTS 80L
#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_PROC_NOT_FOUND 127L
#define ERROR_NO_MORE_ITEMS 259L
#define ERROR_NOT_SUPPORTED 50L
#define ERROR_GEN_FAILURE 31L

// Waits.
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu

// EventModify actions.
#define EVENT_PULSE 1
#define EVENT_RESET 2
#define EVENT_SET 3

// Thread creation.
#define CREATE_SUSPENDED 0x00000004u
// What CeGetThreadPriority returns for a handle that is not a thread.
#define THREAD_PRIORITY_ERROR_RETURN 0x7FFFFFFF
// Exit code of a thread or process that has not ended yet.
#define STILL_ACTIVE 259u
using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID);

// Local memory.
#define LMEM_FIXED 0x0000u
#define LMEM_ZEROINIT 0x0040u
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)

extern "C" {
CE_EXPORT DWORD GetLastError();
CE_EXPORT void SetLastError(DWORD error);
CE_EXPORT BOOL CloseHandle(HANDLE handle);

CE_EXPORT HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState,
                              LPCWSTR name);
CE_EXPORT BOOL EventModify(HANDLE event, DWORD action);
CE_EXPORT DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);

CE_EXPORT HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, DWORD stackSize,
                              LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags,
                              LPDWORD threadId);
CE_EXPORT BOOL CeSetThreadPriority(HANDLE thread, int priority);
CE_EXPORT int CeGetThreadPriority(HANDLE thread);
CE_EXPORT DWORD ResumeThread(HANDLE thread);
CE_EXPORT BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);

CE_EXPORT void Sleep(DWORD milliseconds);
CE_EXPORT DWORD GetTickCount();

CE_EXPORT HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
CE_EXPORT HLOCAL LocalFree(HLOCAL memory);

CE_EXPORT void NKDbgPrintfW(LPCWSTR format, ...);
}

inline BOOL SetEvent(HANDLE event) { return EventModify(event, EVENT_SET); }
inline BOOL ResetEvent(HANDLE event) { return EventModify(event, EVENT_RESET); }

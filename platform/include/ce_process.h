// Processes of the emulated device. The device's process table holds the running program and
// the processes the host added (platform/processes.h); these calls open, query and terminate
// them. A terminated process leaves the table: later snapshots no longer list it.
#pragma once

#include "ce_kernel.h"

#define STILL_ACTIVE 259u

extern "C" {
// A handle to the running process `processId`; NULL when there is none (ERROR_INVALID_PARAMETER)
// or the device refuses access to it (ERROR_ACCESS_DENIED). Access rights are not checked.
CE_EXPORT HANDLE OpenProcess(DWORD access, BOOL inheritHandle, DWORD processId);
// STILL_ACTIVE while the process runs, its exit code once terminated.
CE_EXPORT BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);
// Ends the process with `exitCode`; FALSE when it has already ended.
CE_EXPORT BOOL TerminateProcess(HANDLE process, UINT exitCode);
CE_EXPORT DWORD GetCurrentProcessId();
}

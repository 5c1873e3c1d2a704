// Before the program lets the user work, every running process whose executable lies under
// "\FlashDisk\" is offered for termination, one at a time, since an update takes that
// partition off line.
#pragma once

#include "afxwin.h"

// TRUE when the walk reached the end of the process list; FALSE when it stopped early (no
// snapshot, no first entry, or the user refused to terminate a process). `owner` owns the
// message boxes.
BOOL CloseFlashDiskProcesses(CWnd* owner);

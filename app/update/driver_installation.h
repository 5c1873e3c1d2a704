// Installing the boot-picture driver for one update and removing it again. InstallDriver
// registers "\Windows\quorvel.dll" as the built-in stream driver "Drivers\BuiltIn\QRV" (prefix
// "QRV", index 1), has the device manager activate it and opens "QRV1:"; UninstallDriver closes
// the device, deactivates the driver and deletes the key. The three handles are process-wide:
// one driver installation at a time, used by the update worker alone.
//
// A failure is reported in a message box owned by `owner` and stops in the state reached; the
// caller runs UninstallDriver on every way out, which takes back whatever was activated. A key
// whose activation failed stays (open) until the next InstallDriver opens it again.
#pragma once

#include "afxwin.h"

BOOL InstallDriver(CWnd* owner);
BOOL UninstallDriver(CWnd* owner);

// The open "QRV1:" device, INVALID_HANDLE_VALUE while none is.
HANDLE QuorvelDevice();

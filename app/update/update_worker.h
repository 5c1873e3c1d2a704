// The update worker: the thread that the progress dialog starts. It installs the driver, takes
// the flash partition off line, checks the boot picture file, sends width, height and pixels to
// the driver, reads them back and compares, brings the partition back, removes the driver,
// reports the outcome in a message box owned by the dialog, and ends the dialog with result 0.
// On failure the message comes before the clean-up, on success after it.
//
// The picture travels in a process-wide 2 MB transfer buffer (8-byte width and height prefix,
// then the pixels) and comes back in a second one; an update allocates nothing for it. A picture
// whose pixels do not fit behind the prefix is refused as a format error, as is a file too short
// for its 54-byte header.
#pragma once

#include "windows.h"

// The progress bar runs from 0 to this position over an update.
inline constexpr int kUpdateProgressEnd = 35;

// `dialog` is the QuorvelProcess that started the thread. Returns 0.
DWORD UpdateThreadProc(LPVOID dialog);

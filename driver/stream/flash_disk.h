// Taking the flash partitions off line before the boot picture is written, and back afterwards,
// through the storage manager: every partition of the store "MSFlash", in the order the storage
// manager lists them.
#pragma once

#include <windows.h>

// TRUE when the store and its partition search could be opened; a partition that cannot be
// opened or refuses to dismount does not change the result. Failures print to the debug output.
BOOL UnMountFlashDisk();
// The same with MountPartition, and silent.
BOOL MountFlashDisk();

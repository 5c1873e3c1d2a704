// Definitions of the FMD operations' driver-wide state.
#include "fmd/operations/fmd_state.h"

std::atomic<DWORD> lastFailedSector{kNoSector};
BYTE verifyBuffer[kBytesPerSector];

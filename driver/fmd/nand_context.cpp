// Driver-wide state of the flash media driver, with its initial values.
#include "fmd/nand_context.h"

namespace {

// No interrupt is held until the controller set-up obtains one.
NandContext initialContext() {
    NandContext context{};
    context.sysIntr = kNoSysIntr;
    return context;
}

}  // namespace

NandContext nandContext = initialContext();
DWORD totalBlocks = 2048;
DWORD writeEnableMask = 0x20;
BYTE erasedParity[28] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                         0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                         0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

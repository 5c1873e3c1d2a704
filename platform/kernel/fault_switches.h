// The kernel's side of platform::KernelFaults: each call says whether the step it names must fail
// now, and disarms the switch when it does.
#pragma once

#include "ce_types.h"

namespace platform::faults {

bool takeMappingFailure(ULONG physicalBase);
bool takeSysIntrFailure();
bool takeClockQueryFailure();
bool takeInterruptInitializeFailure();
bool takeEventFailure(bool named);

}  // namespace platform::faults

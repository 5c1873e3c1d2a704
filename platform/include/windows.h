// The Windows CE API surface that the system's code is written against: basic types, handles,
// kernel services, local memory, debug output and the wide-string routines the code uses.
// Everything declared here is implemented by the stand-in platform library (libceplatform).
#pragma once

#include "ce_types.h"
#include "ce_kernel.h"
#include "ce_wide.h"

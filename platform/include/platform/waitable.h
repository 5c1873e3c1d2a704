// Kernel objects that WaitForSingleObject can wait on (events, threads, and whatever else the
// platform adds, such as processes). An object derives from Waitable and says when it is
// signalled; WaitForSingleObject refuses handles of any other object with WAIT_FAILED.
#pragma once

#include "handles.h"

namespace platform {

class CE_EXPORT Waitable : public KernelObject {
  public:
    // Blocks until the object is signalled or `milliseconds` have passed (INFINITE: no limit);
    // true when signalled. An object that resets on a successful wait resets here.
    virtual bool wait(DWORD milliseconds) = 0;
};

}  // namespace platform

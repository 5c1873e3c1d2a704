// Host-side view of the threads the program starts with CreateThread, for telling when the
// device is idle. Such a thread counts as running from its creation until its start routine
// returns, except while it blocks in a wait without a time limit: WaitForSingleObject with
// INFINITE (until what it waits for is signalled, which counts it as running again at once,
// before it is even scheduled) or its message queue's wait for messages (which the window
// manager reports). A thread that sleeps, polls or waits with a timeout counts as running.
#pragma once

#include <thread>
#include <vector>

#include "../ce_types.h"

namespace platform {

class CE_EXPORT ProgramThreads {
  public:
    // Host ids of the program's threads that run outside a wait without a time limit; a
    // thread that has not started yet is listed with the id of no thread.
    static std::vector<std::thread::id> runningOutsideWaits();
};

}  // namespace platform

// The driver's flash media driver set up on the board for one piece of host-side work (reading
// what the flash holds, writing a new device's contents), released again however the work ends:
// its register mappings, interrupt, lock handle, codec tables and free-page counters.
#pragma once

#include "fmd/fmd.h"

namespace emulator {

class FlashMediaDriver {
  public:
    // Throws std::runtime_error when the driver cannot be set up on the board's chip.
    FlashMediaDriver();
    ~FlashMediaDriver();
    FlashMediaDriver(const FlashMediaDriver&) = delete;
    FlashMediaDriver& operator=(const FlashMediaDriver&) = delete;

    const FlashInfo& info() const { return info_; }

  private:
    void release();

    PVOID handle_;
    FlashInfo info_{};
};

}  // namespace emulator

// A fault plan at work inside the chip model: what it does to each page load, which programs and
// erases it makes fail (counting the successes it allows first), and the ready line's faults.
#pragma once

#include <random>
#include <string>

#include "platform/board.h"

namespace platform::hw {

class ChipFaults {
  public:
    ChipFaults() = default;
    explicit ChipFaults(FaultPlan plan);

    // Why the plan cannot be used with the chip; empty when it can.
    static std::string problemWith(const FaultPlan& plan, const ChipType& chip);

    // Writes the factory bad-block marks into the store.
    void markBadBlocks(PageStore& store) const;
    // Applies read flips, random flips and stuck bits to a page just loaded from the store.
    void corruptLoad(std::size_t page, RawPage& bytes);
    // Asked once per program (erase) that would otherwise succeed.
    bool programFails(std::size_t page);
    bool eraseFails(std::size_t block);

    bool neverReady() const { return plan_.neverReady; }
    int busyPolls() const { return plan_.busyPolls; }

  private:
    void flipRandomBits(RawPage& bytes);

    FaultPlan plan_;
    std::mt19937_64 random_;
};

}  // namespace platform::hw

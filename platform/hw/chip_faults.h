// A fault plan at work inside the chip model: what it does to each page load, which programs and
// erases it makes fail (counting the successes it allows first), the write-protect input, the
// power cut (counting the operations started) and the ready line's faults.
#pragma once

#include <cstdint>
#include <optional>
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

    // Asked once per program or erase the chip starts: the power cut, when it is this one.
    // Starts the cut's partial operation (below), seeded with the cut's seed.
    std::optional<PowerCut> powerCutAtStart();
    // Starts a partial operation: one that ends before it has changed every bit it was changing,
    // cut short by a power cut or failed. It takes each bit with one probability, drawn here
    // for the whole operation from a generator seeded with `seed`.
    void startPartial(std::uint64_t seed);
    // Moves `bytes` toward `target` as the partial operation does: each bit that differs takes
    // the target's value with the operation's probability (an erase calls this page after page).
    void tear(RawPage& bytes, const RawPage& target);

    bool writeProtected() const { return plan_.writeProtected; }
    bool neverReady() const { return plan_.neverReady; }
    int busyPolls() const { return plan_.busyPolls; }

  private:
    void flipRandomBits(RawPage& bytes);

    FaultPlan plan_;
    std::mt19937_64 random_;
    std::size_t operationsStarted_ = 0;
    std::mt19937_64 tearRandom_;
    std::uint64_t tearThreshold_ = 0;  // a differing bit is taken when a draw is below it
};

}  // namespace platform::hw

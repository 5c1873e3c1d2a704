// The board's simulated clock and the account of where its time went: the controller advances
// it by each access's bus time and by each wait for the chip, and the chip tells it when an
// operation starts and how long its busy time is.
#pragma once

#include "platform/board.h"

namespace platform::hw {

class NandClock {
  public:
    SimTime now() const { return now_; }
    void advance(SimTime by) { now_ += by; }
    void advanceTo(SimTime at) {
        if (at > now_) now_ = at;
    }

    // An operation of `kind` started at `start` (no later than now): the time since the previous
    // one started is that one's.
    void beginOperation(OperationKind kind, SimTime start) {
        close(spent_, time_, start);
        if (kind == OperationKind::PageProgram) pageProgrammed_ = true;
        current_ = kind;
        currentStart_ = start;
        ++time_.count[index(kind)];
        if (kind == OperationKind::Erase && !time_.firstEraseStart) {
            time_.firstEraseStart = start;
            slowerBeforeFirstErase_ = time_.slowerAtMaxima;
        }
    }
    // A program or erase whose busy time, typical, ends at `end`, and how much later it would end
    // at the datasheet's maximum.
    void programOrErase(bool program, SimTime end, SimTime slowerAtMaximum) {
        time_.slowerAtMaxima += slowerAtMaximum;
        if (!program) return;
        time_.lastProgramEnd = end;
        if (time_.firstEraseStart) {
            time_.slowerAtMaximaInWindow = time_.slowerAtMaxima - slowerBeforeFirstErase_;
        }
    }

    NandTime time() const {
        NandTime time = time_;
        time.now = now_;
        time.spent = spent_;
        close(time.spent, time, now_);
        return time;
    }

    void reset() { *this = NandClock(); }

  private:
    static std::size_t index(OperationKind kind) { return static_cast<std::size_t>(kind); }

    // Books the current operation's time up to `end`.
    void close(std::array<SimTime, kOperationKinds>& spent, NandTime& time, SimTime end) const {
        spent[index(current_)] += end - currentStart_;
        if (current_ == OperationKind::SpareRead && time.firstEraseStart && !pageProgrammed_)
            time.spareReadsWhileErasing += end - currentStart_;
    }

    SimTime now_ = 0;
    OperationKind current_ = OperationKind::SetUp;
    SimTime currentStart_ = 0;
    std::array<SimTime, kOperationKinds> spent_{};
    SimTime slowerBeforeFirstErase_ = 0;
    bool pageProgrammed_ = false;
    NandTime time_;
};

}  // namespace platform::hw

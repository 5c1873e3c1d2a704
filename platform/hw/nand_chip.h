// The NAND chip model: the command state machine of a 2 KiB-page SLC chip, its page register,
// its storage, the fault plan at work and the protocol checks on every cycle.
//
// Each check reports once per stretch of offending cycles (a page read without chip enable is
// one violation, not 2112): chip enable once until a cycle comes with it forced again; past the
// page end, out of sequence and busy once per command.
#pragma once

#include <memory>

#include "chip_faults.h"
#include "chip_pins.h"
#include "protocol_checker.h"

namespace platform::hw {

class NandChip {
  public:
    NandChip(const ChipPins& pins, ProtocolChecker& checker, Counters& counters);

    // A new chip, erased or with the store's contents, in its power-on state; the plan is usable.
    void insert(const ChipType& type, std::unique_ptr<PageStore> store, FaultPlan plan);
    void setFaults(FaultPlan plan);
    const ChipType& type() const { return type_; }
    PageStore& store() { return *store_; }
    const PageStore& store() const { return *store_; }

    // Bus cycles.
    void command(BYTE code);
    void address(BYTE value);
    void writeData(BYTE value);
    BYTE readData();

    // One look at the ready/busy line by the controller; counts down a busy period.
    bool poll();
    bool ready() const;

  private:
    enum class Phase {
        Idle,
        IdAddress,
        IdOutput,
        ReadAddress,
        PageOutput,
        ProgramAddress,
        ProgramInput,
        EraseAddress,
        StatusOutput,
    };

    void begin(Phase phase);
    void startBusy();
    void noteCycle(const char* what, BYTE value);
    void checkNotBusy(const char* what);
    void outOfSequence(const char* what);
    bool takePageAddress(const char* operation, std::size_t& column, std::size_t& row);
    void loadPage();
    void programPage();
    void eraseBlock();
    BYTE statusByte() const;
    BYTE nextIdByte();
    BYTE nextPageByte();

    const ChipPins& pins_;
    ProtocolChecker& checker_;
    Counters& counters_;
    ChipType type_{};
    std::unique_ptr<PageStore> store_;
    ChipFaults faults_;

    Phase phase_ = Phase::Idle;
    BYTE addressBytes_[5] = {};
    int addressCount_ = 0;
    std::size_t row_ = 0;
    bool rowValid_ = false;  // the row of the program under way is on the chip
    std::size_t column_ = 0;
    int idIndex_ = 0;
    RawPage register_{};
    bool lastFailed_ = false;
    int busyPolls_ = 0;

    bool chipEnableReported_ = false;
    bool busyReported_ = false;
    bool pastEndReported_ = false;
    bool sequenceReported_ = false;
};

}  // namespace platform::hw

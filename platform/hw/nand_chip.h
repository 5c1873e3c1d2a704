// The NAND chip model: the command state machine of a 2 KiB-page SLC chip, its page register,
// its storage, the fault plan at work, the wear it has taken and the protocol checks on every
// cycle.
//
// Each check reports once per stretch of offending cycles (a page read without chip enable is
// one violation, not 2112): chip enable once until a cycle comes with it forced again; past the
// page end, out of sequence and busy once per command.
//
// Data cycles are most of the traffic (2112 per page), so their common case is inline here: one
// comparison against a limit that the chip keeps at the page's end while a data cycle could not
// break a rule (chip enable forced, chip ready, page output or program input under way, nothing
// reported about chip enable) and at 0 otherwise. Every other entry point ends by setting that
// limit again.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "access_trace.h"
#include "chip_faults.h"
#include "chip_pins.h"
#include "nand_clock.h"
#include "protocol_checker.h"

namespace platform::hw {

class NandChip {
  public:
    NandChip(ProtocolChecker& checker, Counters& counters, AccessTrace& trace, NandClock& clock);

    // The chip's control inputs, driven by the controller and the GPIO block.
    const ChipPins& pins() const { return pins_; }
    void setChipEnable(bool on);
    void setWriteEnabled(bool on) { pins_.writeEnabled = on; }

    // A new chip, erased or with the store's contents, in its power-on state; the plan is usable.
    void insert(const ChipType& type, std::unique_ptr<PageStore> store, FaultPlan plan);
    void setFaults(FaultPlan plan);
    const ChipType& type() const { return type_; }
    PageStore& store() { return *store_; }
    const PageStore& store() const { return *store_; }
    Wear wear() const;

    // Bus cycles.
    void command(BYTE code);
    void address(BYTE value);
    void writeData(BYTE value) {
        if (!writeQuickly(value)) writeDataCycle(value);
    }
    BYTE readData() {
        BYTE value;
        return readQuickly(value) ? value : readDataCycle();
    }
    // A data cycle taken inline, or false (and nothing done) when it needs the state machine.
    bool writeQuickly(BYTE value) {
        if (column_ >= inputEnd_) return false;
        register_[column_++] = value;
        return true;
    }
    bool readQuickly(BYTE& value) {
        if (column_ >= outputEnd_) return false;
        value = register_[column_++];
        return true;
    }

    // One look at the ready/busy line by the controller. The chip is busy until the clock
    // reaches the end of its busy time, then for the plan's extra polls.
    bool poll() {
        if (ready()) return true;
        return pollBusy();
    }
    bool ready() const { return busyPolls_ == 0 && !neverReady_ && clock_.now() >= busyUntil_; }

    // The controller holds a data-register access while the chip is busy, so the clock moves on
    // to the end of the busy time (the plan's extra polls taken as that many register accesses),
    // and a read waits tRR more. A chip that will never be ready is not waited for: the access
    // goes on as it would without the hold.
    void holdForData(bool read) {
        if (neverReady_) return;
        if (busyPolls_ != 0 || clock_.now() < busyUntil_) waitOutBusy();
        if (read) clock_.advanceTo(readableAt_);
    }

    // Stops the chip for good (until the next insert): the store failed under it.
    void haltOnStoreError(const char* what);
    // Stops the chip for good now, between two cycles: its power is gone. The store keeps what
    // it holds; the halt names the program or erase the chip was busy with, or the last one.
    void cutPowerNow();
    const std::optional<Halt>& halt() const { return halt_; }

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

    void writeDataCycle(BYTE value);
    BYTE readDataCycle();
    bool pollBusy();
    void waitOutBusy();
    void takeCommand(BYTE code);
    void beginOperation(OperationKind kind);
    void traceOperation(const char* format, auto... values);
    void takeAddress(BYTE value);
    void takeWrittenData(BYTE value);
    BYTE giveReadData();
    void openDataPath();
    void begin(Phase phase);
    void startBusy(std::uint32_t nanoseconds);
    void stop(Halt::Kind kind, std::string description);
    void noteCycle(const char* what, BYTE value);
    void checkNotBusy(const char* what);
    void outOfSequence(const char* what);
    bool takePageAddress(const char* operation, std::size_t& column, std::size_t& row);
    bool mayWrite(const char* operation, std::size_t target);
    void loadPage();
    void programPage();
    void eraseBlock();
    void cutProgram(const PowerCut& cut);
    void cutErase(const PowerCut& cut, std::size_t block);
    void tearErase(std::size_t block, std::uint64_t seed);
    void countProgram(std::size_t page);
    void countErase(std::size_t block, bool completed);
    BYTE statusByte() const;
    BYTE nextIdByte();
    BYTE nextPageByte();

    ChipPins pins_;
    ProtocolChecker& checker_;
    Counters& counters_;
    AccessTrace& trace_;
    NandClock& clock_;
    ChipType type_{};
    std::unique_ptr<PageStore> store_;
    ChipFaults faults_;
    std::vector<int> programsSinceErase_;
    std::vector<int> erases_;

    Phase phase_ = Phase::Idle;
    BYTE addressBytes_[5] = {};
    int addressCount_ = 0;
    std::size_t row_ = 0;
    bool rowValid_ = false;  // the row of the program under way is on the chip
    std::size_t column_ = 0;
    std::size_t outputEnd_ = 0;  // data reads below it take the inline way
    std::size_t inputEnd_ = 0;   // data writes below it take the inline way
    int idIndex_ = 0;
    RawPage register_{};
    bool lastFailed_ = false;
    std::string lastWrite_;  // "erase of block 23": the last program or erase started
    int busyPolls_ = 0;
    SimTime busyUntil_ = 0;
    SimTime readableAt_ = 0;      // busyUntil_ + tRR
    SimTime operationStart_ = 0;  // the first command cycle of the operation being formed
    bool neverReady_ = false;     // the plan's fault, or the chip halted
    std::optional<Halt> halt_;

    bool chipEnableReported_ = false;
    bool busyReported_ = false;
    bool pastEndReported_ = false;
    bool sequenceReported_ = false;
};

}  // namespace platform::hw

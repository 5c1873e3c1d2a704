// The emulated LPC32x0 board, for tests and the emulator (the driver never includes this): the
// SLC NAND controller, system control and GPIO register blocks on the bus, and one NAND chip
// behind the controller with its page storage, protocol checker, fault plan, wear counts and
// counters.
//
// What is modelled:
// - SLC controller (kSlcBase): data, address, command, control (4 = controller reset),
//   configuration (bit 5 forces chip enable), status (bit 0 = chip ready), interrupt enable,
//   interrupt clear, timing. Other registers of the block are logged and counted as not modelled
//   bus faults; reading a write-only register (address, command, interrupt clear) or writing the
//   read-only status is logged and counted as a driver error, as is the like on the GPIO
//   registers. No DMA, no hardware ECC, no interrupts raised.
// - System control (kSysconBase): the flash clock control register only.
// - GPIO (kGpioBase): output set, output clear and output state. The output bit named by the
//   chip's writeEnableMask drives the chip's write-protect line: set = writing allowed.
// - The chip: read ID (0x90, address 0x00, then maker, device, third byte; 0x00 after those),
//   reset (0xFF), page read (0x00, address, 0x30; output from the column on), page program (0x80,
//   address, data from the column on, 0x10; bits are ANDed into the page), block erase (0x60,
//   row address, 0xD0), read status (0x70: bit 0 = last program or erase failed, bit 6 = ready,
//   bit 7 = not write-protected). Operations complete at once; "busy" is only what the status
//   register shows for FaultPlan::busyPolls polls after each operation. The chip counts the
//   programs each page took since its block's erase and the erases each block took.
// - Power: a fault plan may cut it during one program or erase, leaving the target as it was,
//   torn or complete; the board then halts (as it does when the page store fails under the
//   chip): nothing more is written and the chip never shows ready again.
// - The protocol checker observes every cycle and counts what a correct driver never does (see
//   ViolationKind). The chip still acts on a cycle the checker objects to, except that program and
//   erase under write protection change nothing. An operation is over when the driver says so by
//   releasing chip enable and write enable; the model cannot see that moment, so tests call
//   expectIdle() at the end and it counts a LeftEnabled violation if either is still on.
// Not modelled: timing of any kind, the chip's internal page cache and cache commands, multi-plane
// operations, bad blocks that grow with wear (they come from the fault plan), read disturb.
//
// Faulty bus accesses (unaligned, unmapped, misused or unimplemented registers) are in the bus
// fault log of platform/io_space.h. Every method is thread-safe; register accesses from several
// threads are serialised. A thread whose access forced chip enable keeps the board to itself
// until one of its accesses releases chip enable again (as the driver's operations do), or
// until another thread asks for the board, which then waits for that thread's next access; a
// thread that ends with chip enable forced gives the board up.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../ce_types.h"
#include "nand_store.h"

namespace platform::hw {

// Physical windows of the board's register blocks; each block occupies one 4 KiB window.
inline constexpr ULONG kSlcBase = 0x20020000;
inline constexpr ULONG kSysconBase = 0x40004000;
inline constexpr ULONG kGpioBase = 0x40028000;
inline constexpr ULONG kWindowSize = 0x1000;

namespace slc {
inline constexpr ULONG kData = 0x00;
inline constexpr ULONG kAddress = 0x04;
inline constexpr ULONG kCommand = 0x08;
inline constexpr ULONG kControl = 0x10;
inline constexpr ULONG kConfig = 0x14;
inline constexpr ULONG kStatus = 0x18;
inline constexpr ULONG kIntEnable = 0x20;
inline constexpr ULONG kIntClear = 0x28;
inline constexpr ULONG kTiming = 0x2C;
inline constexpr ULONG kControlReset = 0x04;
inline constexpr ULONG kConfigForceChipEnable = 0x20;
inline constexpr ULONG kStatusReady = 0x01;
}  // namespace slc

namespace syscon {
inline constexpr ULONG kFlashClockControl = 0xC8;
}

namespace gpio {
inline constexpr ULONG kOutputSet = 0x04;
inline constexpr ULONG kOutputClear = 0x08;
inline constexpr ULONG kOutputState = 0x0C;
}  // namespace gpio

// NAND status byte bits (command 0x70).
inline constexpr BYTE kNandStatusFail = 0x01;
inline constexpr BYTE kNandStatusReady = 0x40;
inline constexpr BYTE kNandStatusWritable = 0x80;

// What a chip answers to read ID and how it is addressed. Plain data: tests may make their own
// (a small chip of a few blocks, another third byte).
struct ChipType {
    const char* name;
    BYTE maker;
    BYTE device;
    BYTE third;
    std::size_t blocks;
    int addressCycles;      // page access; an erase takes addressCycles - 2 row cycles
    ULONG writeEnableMask;  // GPIO output wired to the chip's write-protect line
    // Programs a page may take between two erases of its block (partial-page programming): 4 for
    // these small-page-count SLC parts.
    int partialProgramLimit = 4;
    std::size_t pages() const { return blocks * kPagesPerBlock; }
};

// One chip for every row of the driver's table of supported chips ("any" third byte: a typical
// value), and IDs the driver must refuse.
inline constexpr ChipType kChipEcF1{"EC F1", 0xEC, 0xF1, 0x00, 1024, 4, 0x4000};
inline constexpr ChipType kChipEcDa{"EC DA", 0xEC, 0xDA, 0x10, 2048, 5, 0x4000};
inline constexpr ChipType kChip20Aa{"20 AA", 0x20, 0xAA, 0x00, 2048, 5, 0x4000};
inline constexpr ChipType kChip2cAa90{"2C AA 90", 0x2C, 0xAA, 0x90, 2048, 5, 0x20};
inline constexpr ChipType kChip2cAa80{"2C AA 80", 0x2C, 0xAA, 0x80, 2048, 5, 0x20};
inline constexpr ChipType kChipEcUnknown{"EC A1", 0xEC, 0xA1, 0x00, 1024, 5, 0x4000};
inline constexpr ChipType kChip2cUnknown{"2C DA 90", 0x2C, 0xDA, 0x90, 2048, 5, 0x20};
inline constexpr ChipType kChipOtherMaker{"98 DA", 0x98, 0xDA, 0x90, 2048, 5, 0x4000};

inline constexpr std::array kSupportedChips{kChipEcF1, kChipEcDa, kChip20Aa, kChip2cAa90,
                                            kChip2cAa80};
inline constexpr std::array kUnsupportedChips{kChipEcUnknown, kChip2cUnknown, kChipOtherMaker};

// Faults as data. Page numbers are row addresses (block * 64 + page in block); bytes 0-2111 of
// the raw page, 2048 on being the spare area.
inline constexpr int kForever = -1;

// A factory bad block: bad-block byte (spare byte 0) 0x00 in page 0 or page 1 of the block,
// written into the store when the plan is applied. The block otherwise behaves normally.
struct FactoryBadBlock {
    std::size_t block;
    int markedPage = 0;
};

// A bit that reads inverted for the next `reads` loads of its page (kForever: always).
struct ReadFlip {
    std::size_t page;
    std::size_t byte;
    int bit;
    int reads = kForever;
};

// Every bit of every page load flips with probability `bitRate`, from a generator seeded with
// `seed` when the plan is applied.
struct RandomFlips {
    std::uint64_t seed;
    double bitRate;
};

// A bit that always reads as `value`, whatever is stored.
struct StuckBit {
    std::size_t page;
    std::size_t byte;
    int bit;
    bool value;
};

// Programs of `page` (erases of `block`) succeed `successesFirst` times, then every further one
// fails with the status fail bit and changes nothing.
struct ProgramFailure {
    std::size_t page;
    int successesFirst = 0;
};
struct EraseFailure {
    std::size_t block;
    int successesFirst = 0;
};

// Power lost while the chip works on the `operation`-th program or erase it starts after the plan
// is applied (by reset or setFaults), counted from 1 (operations refused at once, such as one
// under write protection or beyond the chip, start nothing). What the target holds then:
// None: as before the operation; Torn: a part of the bits the operation was changing, chosen by a
// generator seeded with `seed` (a program clears some of the bits it was clearing, an erase sets
// some of the bits it was setting); All: the operation's full result. Then the board halts
// (Board::halted): the chip writes nothing more and never shows ready.
enum class PowerCutMode { None, Torn, All };
struct PowerCut {
    std::size_t operation;
    PowerCutMode mode = PowerCutMode::Torn;
    std::uint64_t seed = 0;
};

struct FaultPlan {
    std::vector<FactoryBadBlock> badBlocks = {};
    std::vector<ReadFlip> flips = {};
    std::optional<RandomFlips> randomFlips = {};
    std::vector<StuckBit> stuckBits = {};
    std::vector<ProgramFailure> programFailures = {};
    std::vector<EraseFailure> eraseFailures = {};
    // The chip never shows ready (SLC status bit 0 and NAND status bit 6 stay 0).
    bool neverReady = false;
    // After each page read, program, erase and reset the chip is busy for this many polls of the
    // SLC status register.
    int busyPolls = 0;
    // The chip's write-protect input held active whatever the GPIO line drives: every program and
    // erase fails with the chip's status (fail bit set, writable bit clear) and changes nothing.
    // This is the board's doing, so the checker counts no WriteProtected violation for it.
    bool writeProtected = false;
    // Power lost during one program or erase; see PowerCut.
    std::optional<PowerCut> powerCut = {};
};

enum class ViolationKind {
    NoChipEnable,    // command, address or data cycle while chip enable is not forced
    AddressCycles,   // page access without addressCycles cycles, erase without addressCycles - 2
    PastPageEnd,     // data read or sent beyond byte 2111 of the page
    WriteProtected,  // program or erase while the write-protect line is not driven
    WhileBusy,       // command other than status or reset, address cycle, or data other than
                     // the status byte, while the chip is busy
    LeftEnabled,     // expectIdle() found chip enable forced or write enable driven
    Sequence,        // unknown command, or an address or data cycle no command asked for
    PartialProgram,  // page programmed more often than the chip allows between erases
};

struct Violation {
    ViolationKind kind;
    std::string description;
};

struct Counters {
    std::size_t registerAccesses = 0;  // reads and writes to the three register windows
    std::size_t statusPolls = 0;       // reads of the SLC status register
    std::size_t pagesRead = 0;         // page loads (command 0x30)
    std::size_t pagesProgrammed = 0;   // successful programs
    std::size_t blocksErased = 0;      // successful erases
    std::size_t programsStarted = 0;   // programs the chip began (what a power cut counts)
    std::size_t erasesStarted = 0;     // erases the chip began
};

// Wear of the chip since it was put in: per page, the programs it took since its block was last
// erased (what the partial-program limit bounds), and per block, the erases it took.
struct Wear {
    std::vector<int> programsSinceErase;  // one per page
    std::vector<int> erases;              // one per block
    // The highest programsSinceErase and the first page that has it (0, 0 on a fresh chip).
    std::pair<int, std::size_t> mostProgrammedPage() const;
    // The highest erase count and the first block that has it.
    std::pair<int, std::size_t> mostErasedBlock() const;
};

// Why the board stopped: power was cut, or the page store failed under the chip (a host I/O
// error on the image file). The description names the operation or the store's error, e.g.
// "power cut during program of page 1234 (block 19)", "power cut during erase of block 17",
// "NAND image device/nand.bin: cannot write: No space left on device".
struct Halt {
    enum class Kind { PowerCut, StoreError };
    Kind kind;
    std::string description;
};

// Writes the driver made to one register: how many and the last value (0 when none).
struct RegisterWrites {
    std::size_t count = 0;
    ULONG last = 0;
};

// Raw copy of a block range, to prove later that nothing in it changed. Erased pages are not
// stored.
struct Snapshot {
    std::size_t firstBlock = 0;
    std::size_t blockCount = 0;
    std::map<std::size_t, RawPage> writtenPages;
};

class CE_EXPORT Board {
  public:
    static Board& instance();

    // Puts in a new chip with its storage (in memory and erased when none is given), applies the
    // plan, and resets every register, the counters, the checker and the bus fault log. Pending
    // kernel fault switches are cleared too. Throws std::invalid_argument when the store's page
    // count is not the chip's, or the chip type or plan is unusable (the board is then left as it
    // was). At start-up the board carries kChipEcDa in memory.
    void reset(const ChipType& chip, FaultPlan plan = {});
    void reset(const ChipType& chip, std::unique_ptr<PageStore> store, FaultPlan plan = {});
    // Replaces the fault plan, keeping contents, registers, counters and checker; the new plan's
    // factory bad-block marks are written into the store. Throws std::invalid_argument (and
    // keeps the old plan) when the plan does not fit the chip.
    void setFaults(FaultPlan plan);
    ChipType chip() const;

    // Raw page access that bypasses the bus, the faults, the checker and the counters.
    RawPage readPage(std::size_t page) const;
    void writePage(std::size_t page, const RawPage& bytes);
    void eraseBlock(std::size_t block);
    Snapshot snapshot(std::size_t firstBlock, std::size_t blockCount) const;
    Snapshot snapshot() const;  // the whole chip
    // Pages of the snapshot's range whose bytes differ now, ascending.
    std::vector<std::size_t> changedPages(const Snapshot& before) const;

    // Register state.
    ULONG slcRegister(ULONG offset) const;  // what a read of it would return (no side effect)
    RegisterWrites slcWrites(ULONG offset) const;
    ULONG flashClockControl() const;
    ULONG gpioOutputs() const;
    bool chipEnableForced() const;
    bool writeEnableDriven() const;

    Counters counters() const;
    void clearCounters();

    Wear wear() const;

    // Halting. Once halted (until the next reset) the chip changes nothing more, never shows ready
    // and drives 0 on data reads; register accesses still reach the models and are counted. A
    // store exception during a register access halts the board instead of passing through the
    // access. The handler is called once per halt, on the thread that made the access, after the
    // access is done and with no board lock held (it may call the board); none is set at
    // start-up and reset keeps the one set. The emulator's handler prints and ends the process;
    // tests may record instead (and set nullptr when done).
    void setHaltHandler(std::function<void(const Halt&)> handler);
    std::optional<Halt> halted() const;
    // Cuts the power from any thread, as a user pulling the plug does: between two register
    // accesses (it waits for the one under way), the chip stops with its store as it is and the
    // board halts. The halt is not handed to the handler: the caller ends the run with the one
    // returned ("power cut during erase of block 23" while the chip was busy with it, "power cut
    // after ..." when it had finished). Nothing when the board had halted already and its halt
    // was handed to the handler, which is ending the run.
    std::optional<Halt> cutPower();

    // Every register access (window, offset, register name, read or write, value) and the chip
    // commands and operations they form, one line each, to `out`; nullptr turns it off. The
    // stream must outlive its use; it is written under the board's lock.
    void setAccessTrace(std::ostream* out);

    // The protocol checker.
    std::vector<Violation> violations() const;
    std::size_t violationCount() const;
    std::size_t violationCount(ViolationKind kind) const;
    // Call when the driver should have finished every operation.
    void expectIdle();

    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

  private:
    Board();
    ~Board();
    struct State;
    std::unique_ptr<State> state_;
};

CE_EXPORT const char* toString(ViolationKind kind);

}  // namespace platform::hw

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
// - System control (kSysconBase): the flash clock control register only, 0x05 at power-on (as the
//   system's own flash driver leaves it at boot). Its bit 0 gates the SLC controller: with it
//   clear the controller's registers read 0 and writes to them change nothing.
// - GPIO (kGpioBase): output set, output clear and output state. The output bit named by the
//   chip's writeEnableMask drives the chip's write-protect line: set = writing allowed.
// - The chip: read ID (0x90, address 0x00, then maker, device, third byte; 0x00 after those),
//   reset (0xFF), page read (0x00, address, 0x30; output from the column on), page program (0x80,
//   address, data from the column on, 0x10; bits are ANDed into the page), block erase (0x60,
//   row address, 0xD0), read status (0x70: bit 0 = last program or erase failed, bit 6 = ready,
//   bit 7 = not write-protected). The chip counts the programs each page took since its block's
//   erase and the erases each block took.
// - Time: a simulated clock (NandTime) that every register access advances by its bus time and
//   that waits for the chip advance by the rest of its busy time. An operation's bytes change at
//   its confirming command; from then on the chip is busy for tWB plus the datasheet's time for
//   the part (ChipTiming), and FaultPlan::busyPolls polls more: R/B and the status bits show it,
//   and only status and reset are taken (other commands and address cycles are ignored). The
//   controller holds a data-register access until the chip is ready, advancing the clock.
// - Power: a fault plan may cut it during one program or erase, leaving the target as it was,
//   torn or complete; the board then halts (as it does when the page store fails under the
//   chip): nothing more is written and the chip never shows ready again.
// - The protocol checker observes every cycle and counts what a correct driver never does (see
//   ViolationKind). The system's own flash driver shares the controller to serve the flash disk,
//   so the clock must stay on while the flash disk is mounted; the storage manager tells the
//   board the mount state (setFlashDiskMounted). The chip still acts on a cycle the checker objects
//   to, except that it ignores program and erase under write protection and commands and address
//   cycles while busy. An operation is over when the driver says so by releasing chip enable and
//   write enable; the model cannot see that moment, so tests call expectIdle() at the end and it
//   counts a LeftEnabled violation if either is still on.
// Not modelled: the chip's own timing minimums on the bus (tWC, tRC, tWHR ...: the controller's
// strobes are taken as they come), the chip's internal page cache and cache commands, multi-plane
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

// Simulated time, in picoseconds since the board's last reset. It is the NAND's own clock: it
// advances with every register access and every busy period of the chip and with nothing else
// (no wall time, no CPU time), so a run's times are the same on every host.
using SimTime = std::uint64_t;
inline constexpr SimTime kPicosecondsPerNanosecond = 1000;
inline constexpr SimTime nanoseconds(std::uint64_t ns) { return ns * kPicosecondsPerNanosecond; }
inline constexpr SimTime microseconds(std::uint64_t us) { return nanoseconds(us * 1000); }

// The bus side of an access. The SLC controller runs from HCLK, 104 MHz on this board. Every
// register access is one AHB transfer; an access to the data, address or command register adds
// the controller's strobe on the NAND bus, whose length the timing register SLC_TAC sets (see
// slcStrobeCycles).
namespace bus {
inline constexpr std::uint64_t kClockHz = 104'000'000;
// An AHB transfer to a controller register: address and data phase and the wait states of the
// peripheral port. The user manual gives no figure; this is the model's estimate.
inline constexpr std::uint64_t kRegisterAccessCycles = 4;
// HCLK cycles in simulated time, rounded to the picosecond.
inline constexpr SimTime cycles(std::uint64_t count) {
    return (count * 1'000'000'000'000ull + kClockHz / 2) / kClockHz;
}
// The strobe of one NAND bus cycle in HCLK cycles, from SLC_TAC: setup, pulse width and hold
// (bits 16-19, 24-27, 20-23 for writes, which carry commands, addresses and data out; bits 0-3,
// 8-11, 4-7 for reads), each taken as that many cycles and at least one. The ready-delay fields
// (bits 12-15, 28-31) set when the controller samples R/B; the model's chip shows busy from the
// end of the strobe that starts an operation, so they cost nothing here.
inline constexpr std::uint64_t field(ULONG tac, int shift) {
    const std::uint64_t value = (tac >> shift) & 0xF;
    return value == 0 ? 1 : value;
}
inline constexpr std::uint64_t writeStrobeCycles(ULONG tac) {
    return field(tac, 16) + field(tac, 24) + field(tac, 20);
}
inline constexpr std::uint64_t readStrobeCycles(ULONG tac) {
    return field(tac, 0) + field(tac, 8) + field(tac, 4);
}
}  // namespace bus

// A chip's timing, from its maker's datasheet, in nanoseconds. The chip is busy (R/B low, status
// bit 6 clear) from the end of the command that starts an operation for tWB (the datasheet's
// maximum: the latest the line falls) plus the operation's time: tR for a page load (the
// datasheets give only a maximum), tPROG typical for a program, tBERS typical for an erase, tRST
// for a reset. The maxima of tPROG and tBERS bound the worst case the reports give. tRR is the
// least time from ready to the first data read.
inline constexpr const char* kDatasheet = "maker's datasheet, typical for the family";
struct ChipTiming {
    const char* family;
    const char* source;  // where the figures come from, in words
    std::uint32_t readNs;
    std::uint32_t programTypicalNs;
    std::uint32_t programMaximumNs;
    std::uint32_t eraseTypicalNs;
    std::uint32_t eraseMaximumNs;
    std::uint32_t resetNs;
    std::uint32_t busyDelayNs;    // tWB
    std::uint32_t readyToReadNs;  // tRR
};

// The figures of the part families the driver supports, one row each, in nanoseconds. A family
// has several densities and revisions whose figures differ by little; a row gives the values
// typical for the family (older Samsung revisions give tBERS 2 ms typical, 3 ms maximum). tRST
// is the figure for a reset of an idle chip.
// clang-format off
//                                           family                                                       source       tR      tPROG typ  tPROG max  tBERS typ   tBERS max   tRST   tWB  tRR
inline constexpr ChipTiming kTimingSamsung1G   {"Samsung 1 Gbit SLC (K9F1G08 family)",                        kDatasheet, 25'000, 200'000,   700'000,   1'500'000,  2'000'000,  5'000, 100, 20};
inline constexpr ChipTiming kTimingSamsung2G   {"Samsung 2 Gbit SLC (K9F2G08 family)",                        kDatasheet, 25'000, 200'000,   700'000,   1'500'000,  2'000'000,  5'000, 100, 20};
inline constexpr ChipTiming kTimingSt2G        {"ST 2 Gbit SLC, 1.8 V (NAND02GR3B family)",                   kDatasheet, 25'000, 200'000,   700'000,   1'500'000,  2'000'000,  5'000, 100, 20};
inline constexpr ChipTiming kTimingMicron2G4Bit{"Micron 2 Gbit SLC, 1.8 V, 4-bit ECC (MT29F2G08ABB family)",  kDatasheet, 25'000, 200'000,   600'000,     700'000,  3'000'000,  5'000, 100, 20};
inline constexpr ChipTiming kTimingMicron2G1Bit{"Micron 2 Gbit SLC, 1.8 V, 1-bit ECC (MT29F2G08AAB family)",  kDatasheet, 25'000, 250'000,   700'000,   2'000'000,  3'000'000,  5'000, 100, 20};
// clang-format on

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
    ChipTiming timing = kTimingSamsung2G;
    std::size_t pages() const { return blocks * kPagesPerBlock; }
};

// One chip for every row of the driver's table of supported chips ("any" third byte: a typical
// value), and IDs the driver must refuse.
inline constexpr ChipType kChipEcF1{"EC F1",         0xEC, 0xF1, 0x00, 1024, 4, 0x4000, 4,
                                    kTimingSamsung1G};
inline constexpr ChipType kChipEcDa{"EC DA",         0xEC, 0xDA, 0x10, 2048, 5, 0x4000, 4,
                                    kTimingSamsung2G};
inline constexpr ChipType kChip20Aa{"20 AA", 0x20, 0xAA, 0x00, 2048, 5, 0x4000, 4, kTimingSt2G};
inline constexpr ChipType kChip2cAa90{"2C AA 90",         0x2C, 0xAA, 0x90, 2048, 5, 0x20, 4,
                                      kTimingMicron2G4Bit};
inline constexpr ChipType kChip2cAa80{"2C AA 80",         0x2C, 0xAA, 0x80, 2048, 5, 0x20, 4,
                                      kTimingMicron2G1Bit};
inline constexpr ChipType kChipEcUnknown{"EC A1",         0xEC, 0xA1, 0x00, 1024, 5, 0x4000, 4,
                                         kTimingSamsung1G};
inline constexpr ChipType kChip2cUnknown{"2C DA 90",         0x2C, 0xDA, 0x90, 2048, 5, 0x20, 4,
                                         kTimingMicron2G4Bit};
inline constexpr ChipType kChipOtherMaker{"98 DA",         0x98, 0xDA, 0x90, 2048, 5, 0x4000, 4,
                                          kTimingSamsung2G};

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

// Programs of `page` (erases of `block`) succeed `successesFirst` times, then the next `failures`
// fail (kForever: every further one), and later ones succeed again. A failure shows the status
// fail bit after the datasheet's longest busy time, and leaves its target part done, as the
// silicon does: a failed program a part of the bits it was clearing cleared, a failed erase a
// part of the block's cleared bits set. The part is drawn as for a torn power cut, from a
// generator seeded with the page (block) number.
struct ProgramFailure {
    std::size_t page;
    int successesFirst = 0;
    int failures = kForever;
};
struct EraseFailure {
    std::size_t block;
    int successesFirst = 0;
    int failures = kForever;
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
    // SLC status register beyond its busy time (a held data access waits them out as that many
    // register accesses).
    int busyPolls = 0;
    // The chip's write-protect input held active whatever the GPIO line drives: every program and
    // erase is ignored, as the datasheets give it: nothing changes, and the status shows ready,
    // no failure (bit 0 clear) and protection (writable bit 7 clear).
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
    ClockOff,        // SLC register used while FLASHCLK_CTRL bit 0 is clear, or that clock off
                     // while the flash disk (served through the same controller) is mounted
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

// What the chip's operations are, as their time is accounted: the set-up (identification,
// reset, and the register accesses before the first operation), spare-only page reads (block
// status), page reads, block erases, spare-only programs (block marks) and page programs.
enum class OperationKind { SetUp, SpareRead, PageRead, Erase, SpareProgram, PageProgram };
inline constexpr std::size_t kOperationKinds = 6;

// Where the simulated time went since the board's last reset. An operation's time runs from its
// first command cycle to the first command cycle of the next one (its address, data and status
// cycles and the polls that wait for it), so the kinds add up to `now`.
struct NandTime {
    SimTime now = 0;
    std::array<SimTime, kOperationKinds> spent{};
    std::array<std::size_t, kOperationKinds> count{};
    // The start of the first erase and the end of the last program's busy time: between them
    // the area being rewritten holds no whole picture.
    std::optional<SimTime> firstEraseStart;
    std::optional<SimTime> lastProgramEnd;
    // The part of the spare reads' time between the first erase and the first page program (the
    // checks that go with erasing and marking, not a walk).
    SimTime spareReadsWhileErasing = 0;
    // How much longer the chip would have been busy had every program and erase taken the
    // datasheet's maximum rather than its typical time: in all, and for those from the first
    // erase to the last program.
    SimTime slowerAtMaxima = 0;
    SimTime slowerAtMaximaInWindow = 0;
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
    // Whether the flash disk, which the system's own flash driver serves through the same
    // controller, is mounted; told by the storage manager, kept across reset (true at start-up).
    void setFlashDiskMounted(bool mounted);
    ULONG gpioOutputs() const;
    bool chipEnableForced() const;
    bool writeEnableDriven() const;

    Counters counters() const;
    void clearCounters();

    Wear wear() const;

    // The simulated time and where it went (see NandTime).
    NandTime nandTime() const;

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
    // One line per chip operation (what, its target, its result, start and end in simulated
    // time) to `out`; nullptr turns it off. The same rules as for the access trace.
    void setOperationTrace(std::ostream* out);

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

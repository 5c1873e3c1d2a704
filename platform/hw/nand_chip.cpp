// The NAND chip model's command state machine: read, program, erase, status, read ID and
// reset, the busy time after a reset, page load, program or erase (the datasheet's figures on
// the board's simulated clock; while busy only status and reset are taken), power cuts and
// halts, the wear counts, and a report to the protocol checker for every cycle that breaks the
// chip's rules.
#include "nand_chip.h"

#include <algorithm>
#include <string>

namespace platform::hw {
namespace {

// Page read, page program and block erase each take two command cycles: the first code opens the
// address phase, and the start code (0x30, 0x10 or 0xD0) after the address sets the work going.
constexpr BYTE kCmdRead = 0x00;
constexpr BYTE kCmdProgramStart = 0x10;
constexpr BYTE kCmdReadStart = 0x30;
constexpr BYTE kCmdErase = 0x60;
constexpr BYTE kCmdStatus = 0x70;
constexpr BYTE kCmdProgram = 0x80;
constexpr BYTE kCmdReadId = 0x90;
constexpr BYTE kCmdEraseStart = 0xD0;
constexpr BYTE kCmdReset = 0xFF;

// statusByte() sets this bit together with kNandStatusReady, as the model has a single busy state
// for the chip and its array.
constexpr BYTE kNandStatusArrayReady = 0x20;

const char* commandName(BYTE code) {
    switch (code) {
        case kCmdRead:
            return "read";
        case kCmdProgramStart:
            return "program start";
        case kCmdReadStart:
            return "read start";
        case kCmdErase:
            return "erase";
        case kCmdStatus:
            return "read status";
        case kCmdProgram:
            return "program";
        case kCmdReadId:
            return "read ID";
        case kCmdEraseStart:
            return "erase start";
        case kCmdReset:
            return "reset";
        default:
            return "unknown";
    }
}

}  // namespace

NandChip::NandChip(ProtocolChecker& checker, Counters& counters, AccessTrace& trace,
                   NandClock& clock)
    : checker_(checker), counters_(counters), trace_(trace), clock_(clock) {}

// The type, the store and the cleared halt have to be in place before setFaults() runs: it marks
// bad blocks in the new store and works out neverReady_ from halt_. The pins are left as they are,
// since the board drives them.
void NandChip::insert(const ChipType& type, std::unique_ptr<PageStore> store, FaultPlan plan) {
    type_ = type;
    store_ = std::move(store);
    programsSinceErase_.assign(type.pages(), 0);
    erases_.assign(type.blocks, 0);
    phase_ = Phase::Idle;
    addressCount_ = 0;
    lastFailed_ = false;
    lastWrite_.clear();
    busyPolls_ = 0;
    // With all three times at the present, the new chip is ready at once and needs no tRR wait.
    busyUntil_ = readableAt_ = operationStart_ = clock_.now();
    halt_.reset();
    chipEnableReported_ = busyReported_ = pastEndReported_ = sequenceReported_ = false;
    setFaults(std::move(plan));
}

void NandChip::setFaults(FaultPlan plan) {
    faults_ = ChipFaults(std::move(plan));
    // A new plan does not revive a halted chip; insert() does that by clearing halt_ first.
    neverReady_ = faults_.neverReady() || halt_.has_value();
    openDataPath();
    faults_.markBadBlocks(*store_);
}

Wear NandChip::wear() const { return {programsSinceErase_, erases_}; }

// poll() comes here when ready() is false. Once the busy time is over, each look uses up one extra
// poll, and the look that uses the last one still reports busy: with busyPolls_ at 2, two looks
// give false and the third finds the chip ready.
bool NandChip::pollBusy() {
    if (neverReady_ || clock_.now() < busyUntil_) return false;
    // With extra polls the chip becomes ready later than busyUntil_, so tRR is counted afresh from
    // the last poll.
    if (--busyPolls_ == 0) readableAt_ = clock_.now() + nanoseconds(type_.timing.readyToReadNs);
    openDataPath();
    return false;
}

// R/B rises once the busy time is over and the plan's extra polls have passed.
void NandChip::waitOutBusy() {
    // holdForData() has already turned away a chip that is never ready, so the wait here has an
    // end. Three extra polls, for example, move the clock on by three register accesses beyond
    // busyUntil_.
    clock_.advanceTo(busyUntil_);
    if (busyPolls_ != 0) {
        clock_.advance(static_cast<SimTime>(busyPolls_) * bus::cycles(bus::kRegisterAccessCycles));
        busyPolls_ = 0;
        readableAt_ = clock_.now() + nanoseconds(type_.timing.readyToReadNs);
    }
    openDataPath();
}

void NandChip::stop(Halt::Kind kind, std::string description) {
    // The first halt stands: a later store error or power cut does not replace its kind or
    // description.
    if (halt_) return;
    if (trace_.on()) trace_.chip("halted: %s", description.c_str());
    halt_ = Halt{kind, std::move(description)};
    // This makes ready() false from now on, so openDataPath() below sets both inline limits to 0
    // and later data cycles reach the halt_ checks of the slow way.
    neverReady_ = true;
    begin(Phase::Idle);
    openDataPath();
}

void NandChip::haltOnStoreError(const char* what) { stop(Halt::Kind::StoreError, what); }

void NandChip::cutPowerNow() {
    if (lastWrite_.empty()) {
        stop(Halt::Kind::PowerCut, "power cut before any program or erase");
        return;
    }
    // Unlike ready(), this leaves neverReady_ out, so a chip that the plan keeps from becoming
    // ready still counts as "after" once its busy time has passed.
    const bool busy = busyPolls_ > 0 || clock_.now() < busyUntil_;
    stop(Halt::Kind::PowerCut,
         std::string("power cut ") + (busy ? "during " : "after ") + lastWrite_);
}

// R/B falls at the latest tWB after the strobe that started the operation (now); the chip is
// taken as busy from now on, so that no look at the line in between can find it ready.
void NandChip::startBusy(std::uint32_t nanoseconds) {
    // A length of 0, used for refused operations, still leaves the chip busy for tWB. Code that
    // passes busyUntil_ on, such as traceOperation() and the calls to programOrErase(), has to
    // come after this call.
    busyPolls_ = faults_.busyPolls();
    // The parameter hides the function of the same name, hence the hw:: prefix.
    busyUntil_ = clock_.now() + hw::nanoseconds(type_.timing.busyDelayNs + nanoseconds);
    readableAt_ = busyUntil_ + hw::nanoseconds(type_.timing.readyToReadNs);
    busyReported_ = false;
}

// The clock is given operationStart_, so a caller must have set it at the operation's first
// command cycle.
void NandChip::beginOperation(OperationKind kind) { clock_.beginOperation(kind, operationStart_); }

// One line of the operation trace: the operation's start, the end of its busy time, what it was.
void NandChip::traceOperation(const char* format, auto... values) {
    if (trace_.operationsOn()) trace_.operation(operationStart_, busyUntil_, format, values...);
}

void NandChip::noteCycle(const char* what, BYTE value) {
    // A set chipEnableReported_ also keeps openDataPath() from opening the inline way. The first
    // cycle with chip enable forced again therefore comes through here and clears the flag, and
    // the wrapper's openDataPath() can then open the way.
    if (pins_.chipEnable) {
        chipEnableReported_ = false;
        return;
    }
    // The cycle is reported, not refused: the callers carry on with it after this check.
    if (chipEnableReported_) return;
    chipEnableReported_ = true;
    checker_.report(ViolationKind::NoChipEnable, "%s 0x%02X without chip enable", what, value);
}

void NandChip::checkNotBusy(const char* what) {
    if (ready() || busyReported_) return;
    busyReported_ = true;
    checker_.report(ViolationKind::WhileBusy, "%s while the chip is busy", what);
}

void NandChip::outOfSequence(const char* what) {
    if (sequenceReported_) return;
    sequenceReported_ = true;
    checker_.report(ViolationKind::Sequence, "%s", what);
}

void NandChip::begin(Phase phase) {
    phase_ = phase;
    addressCount_ = 0;
    // Zeroed bytes make an address with too few cycles decode predictably: four cycles on a
    // five-cycle chip give a top row byte of 0. Whoever still needs the old address must read it
    // before calling begin().
    std::fill(std::begin(addressBytes_), std::end(addressBytes_), BYTE{0});
}

void NandChip::command(BYTE code) {
    // takeCommand() has many early returns, so the limits are set again here, once for all of
    // them; the address and data entry points follow the same pattern.
    takeCommand(code);
    openDataPath();
}

void NandChip::address(BYTE value) {
    takeAddress(value);
    openDataPath();
}

void NandChip::writeDataCycle(BYTE value) {
    takeWrittenData(value);
    openDataPath();
}

BYTE NandChip::readDataCycle() {
    const BYTE value = giveReadData();
    openDataPath();
    return value;
}

void NandChip::setChipEnable(bool on) {
    pins_.chipEnable = on;
    openDataPath();
}

void NandChip::openDataPath() {
    // Write protection plays no part here, which is why setWriteEnabled() need not call this: it
    // matters at the start of a program or erase, not for data cycles.
    const bool open = pins_.chipEnable && !chipEnableReported_ && ready();
    // If tRR ends with no call in between, the limit is still 0, so the next read takes the slow
    // way and opens the inline one for the reads after it.
    const bool readable = open && clock_.now() >= readableAt_;
    // At most one of the two limits is non-zero, as each needs its own phase. A full page (column_
    // at 2112) fails the inline comparison too, so the slow way gets to report the excess.
    outputEnd_ = readable && phase_ == Phase::PageOutput ? kRawPageBytes : 0;
    inputEnd_ = open && phase_ == Phase::ProgramInput ? kRawPageBytes : 0;
}

void NandChip::takeCommand(BYTE code) {
    if (halt_) return;
    if (trace_.on()) trace_.chip("command 0x%02X (%s)", code, commandName(code));
    noteCycle("command", code);
    // Cleared before the busy check, so that even an ignored command starts a new stretch for
    // these two reports.
    pastEndReported_ = sequenceReported_ = false;
    // An ignored command leaves the phase and the address bytes as they were.
    if (code != kCmdStatus && code != kCmdReset && !ready()) {
        checkNotBusy("command");
        if (trace_.on()) trace_.chip("command 0x%02X ignored: the chip is busy", code);
        return;
    }
    switch (code) {
        case kCmdReset:
            begin(Phase::Idle);
            lastFailed_ = false;
            operationStart_ = clock_.now();
            beginOperation(OperationKind::SetUp);
            startBusy(type_.timing.resetNs);
            traceOperation("reset");
            return;
        case kCmdReadId:
            begin(Phase::IdAddress);
            operationStart_ = clock_.now();
            beginOperation(OperationKind::SetUp);
            return;
        case kCmdRead:
            begin(Phase::ReadAddress);
            operationStart_ = clock_.now();
            return;
        case kCmdReadStart:
            loadPage();
            return;
        case kCmdProgram:
            // A program may follow the read command that points the chip at its first half.
            if (phase_ != Phase::ReadAddress || addressCount_ != 0) {
                operationStart_ = clock_.now();
            }
            begin(Phase::ProgramAddress);
            // Programming ANDs the register into the page, so columns the driver does not send
            // stay unchanged: 0xF0 & 0xFF is 0xF0. Partial programs of a page rely on this.
            register_.fill(0xFF);
            return;
        case kCmdProgramStart:
            programPage();
            return;
        case kCmdErase:
            begin(Phase::EraseAddress);
            operationStart_ = clock_.now();
            return;
        case kCmdEraseStart:
            eraseBlock();
            return;
        case kCmdStatus:
            // The phase is set without begin(), as no address follows; data reads give the status
            // until the next accepted command changes the phase.
            phase_ = Phase::StatusOutput;
            return;
        default:
            checker_.report(ViolationKind::Sequence, "unknown command 0x%02X", code);
            begin(Phase::Idle);
            return;
    }
}

void NandChip::takeAddress(BYTE value) {
    if (halt_) return;
    noteCycle("address", value);
    if (!ready()) {
        checkNotBusy("address cycle");
        return;
    }
    switch (phase_) {
        case Phase::IdAddress:
        case Phase::ReadAddress:
        case Phase::ProgramAddress:
        case Phase::EraseAddress:
            // Surplus cycles are counted but not stored, so the array is not overrun and the count
            // check at the start of the operation can still report them.
            if (addressCount_ < 5) addressBytes_[addressCount_] = value;
            ++addressCount_;
            return;
        default:
            outOfSequence("address cycle outside an addressing sequence");
            return;
    }
}

// Checks the address cycles of a page access and decodes them: column in the first two, row in
// the next two or three.
bool NandChip::takePageAddress(const char* operation, std::size_t& column, std::size_t& row) {
    // A wrong count is reported but does not stop the operation; decoding goes on with the bytes
    // at hand, missing ones being 0.
    if (addressCount_ != type_.addressCycles) {
        checker_.report(ViolationKind::AddressCycles,
                        "%s with %d address cycles; the chip takes %d", operation, addressCount_,
                        type_.addressCycles);
    }
    // The low byte comes first: 0x10, 0x08 give column 0x0810 = 2064. The column is not
    // range-checked here; one of 2112 or more meets the past-page-end check at the first data
    // cycle.
    column = addressBytes_[0] | std::size_t{addressBytes_[1]} << 8;
    // In the same way 0x45, 0x01 give row 0x0145 = 325; a five-cycle chip adds bits 16 to 23 from
    // its last byte.
    row = addressBytes_[2] | std::size_t{addressBytes_[3]} << 8;
    if (type_.addressCycles == 5) row |= std::size_t{addressBytes_[4]} << 16;
    if (row < type_.pages()) return true;
    checker_.report(ViolationKind::Sequence, "%s of row 0x%zX beyond the chip's %zu pages",
                    operation, row, type_.pages());
    return false;
}

void NandChip::loadPage() {
    if (phase_ != Phase::ReadAddress) {
        outOfSequence("read start (0x30) without a read command and address");
        begin(Phase::Idle);
        return;
    }
    if (!takePageAddress("page read", column_, row_)) {
        begin(Phase::Idle);
        return;
    }
    // The register is filled at once and the busy time merely delays access to it. The plan's
    // corruption is applied to this copy, after the read from the store.
    register_ = store_->read(row_);
    faults_.corruptLoad(row_, register_);
    ++counters_.pagesRead;
    phase_ = Phase::PageOutput;
    // The starting column decides how the read is classed: one that starts in the data area counts
    // as a page read even if it runs on into the spare bytes.
    const bool spare = column_ >= kPageDataBytes;
    beginOperation(spare ? OperationKind::SpareRead : OperationKind::PageRead);
    startBusy(type_.timing.readNs);
    if (trace_.on()) trace_.chip("page %zu loaded, output from column %zu", row_, column_);
    traceOperation("read page %zu%s: loaded", row_, spare ? " (spare)" : "");
}

// Whether a program or erase may start: the write-protect line driven by the driver (else a
// violation) and not held by the board. As the makers' datasheets give it, a protected chip
// ignores the operation: it changes nothing, is over at once, and the status shows ready, no
// failure and the write-protect bit (bit 7) low.
bool NandChip::mayWrite(const char* operation, std::size_t target) {
    if (!pins_.writeEnabled) {
        checker_.report(ViolationKind::WriteProtected, "%s %zu while write-protected", operation,
                        target);
    } else if (!faults_.writeProtected()) {
        return true;
    }
    if (trace_.on()) trace_.chip("%s %zu refused: write-protected", operation, target);
    return false;
}

void NandChip::countProgram(std::size_t page) {
    ++counters_.programsStarted;
    // Counted before the outcome is known, so failed and cut programs use up the limit too. With a
    // limit of 4, the fifth program since the erase is reported and still carried out.
    const int programs = ++programsSinceErase_[page];
    if (programs > type_.partialProgramLimit) {
        checker_.report(ViolationKind::PartialProgram,
                        "page %zu programmed %d times since its block was erased; the chip "
                        "allows %d",
                        page, programs, type_.partialProgramLimit);
    }
}

void NandChip::countErase(std::size_t block, bool completed) {
    ++counters_.erasesStarted;
    ++erases_[block];
    // An erase that did not complete adds to the block's wear but leaves its pages' program counts
    // standing, since the pages were not fully erased.
    if (!completed) return;
    const auto first =
        programsSinceErase_.begin() + static_cast<std::ptrdiff_t>(block * kPagesPerBlock);
    std::fill(first, first + kPagesPerBlock, 0);
}

// A program's busy time: tPROG typical, or its maximum for a program that fails (the chip
// keeps pulsing until its loop count runs out); a refused one is over after tWB.
void NandChip::programPage() {
    // With no data cycle sent, the address has not been decoded yet, so it is done here; otherwise
    // takeWrittenData() did it at the first byte and left the result in rowValid_.
    if (phase_ == Phase::ProgramAddress) {
        rowValid_ = takePageAddress("page program", column_, row_);
    } else if (phase_ != Phase::ProgramInput) {
        outOfSequence("program start (0x10) without a program command and address");
        begin(Phase::Idle);
        return;
    }
    // column_ has moved on with the data, so the starting column is taken from the address bytes
    // again, before begin() zeroes them.
    const std::size_t firstColumn = addressBytes_[0] | std::size_t{addressBytes_[1]} << 8;
    begin(Phase::Idle);
    const bool spare = firstColumn >= kPageDataBytes;
    beginOperation(spare ? OperationKind::SpareProgram : OperationKind::PageProgram);
    // Failure is the starting assumption; a refused program and a completed one clear it, while a
    // bad row and a failed program leave it set for the status read.
    lastFailed_ = true;
    const ChipTiming& timing = type_.timing;
    if (!rowValid_) {
        startBusy(timing.programTypicalNs);
        return;
    }
    if (!mayWrite("program of page", row_)) {
        lastFailed_ = false;
        startBusy(0);
        traceOperation("program page %zu: refused, write-protected", row_);
        return;
    }
    // Set after the protection check, so that a halt message never names a refused operation.
    lastWrite_ = "program of page " + std::to_string(row_) + " (block " +
                 std::to_string(row_ / kPagesPerBlock) + ")";
    countProgram(row_);
    if (const auto cut = faults_.powerCutAtStart()) {
        startBusy(timing.programTypicalNs);
        traceOperation("program page %zu: power cut", row_);
        cutProgram(*cut);
        return;
    }
    if (faults_.programFails(row_)) {
        faults_.startPartial(row_);
        RawPage page = store_->read(row_);
        RawPage target = page;
        // The target is what a complete program would have left; tear() then takes the old
        // contents only part of the way there.
        for (std::size_t i = 0; i < kRawPageBytes; ++i) target[i] &= register_[i];
        faults_.tear(page, target);
        store_->write(row_, page);
        startBusy(timing.programMaximumNs);
        // The last argument is the time a program could take beyond its typical length; it is 0
        // here because the busy time is already the maximum. The first is true for a program,
        // false for an erase.
        clock_.programOrErase(true, busyUntil_, 0);
        if (trace_.on()) trace_.chip("program of page %zu failed", row_);
        traceOperation("program page %zu: failed", row_);
        return;
    }
    startBusy(timing.programTypicalNs);
    clock_.programOrErase(true, busyUntil_,
                          nanoseconds(timing.programMaximumNs - timing.programTypicalNs));
    RawPage page = store_->read(row_);
    // Programming can clear bits but not set them: old 0xF0 with 0x3C in the register gives 0x30.
    // Setting a bit again takes an erase of the block.
    for (std::size_t i = 0; i < kRawPageBytes; ++i) page[i] &= register_[i];
    store_->write(row_, page);
    ++counters_.pagesProgrammed;
    lastFailed_ = false;
    if (trace_.on()) trace_.chip("page %zu programmed", row_);
    traceOperation("program page %zu%s: ok", row_, spare ? " (spare)" : "");
}

void NandChip::cutProgram(const PowerCut& cut) {
    RawPage page = store_->read(row_);
    RawPage target = page;
    for (std::size_t i = 0; i < kRawPageBytes; ++i) target[i] &= register_[i];
    if (cut.mode == PowerCutMode::Torn) faults_.tear(page, target);
    // In mode All the page is written in full before the power goes, so it counts as programmed;
    // None leaves the store untouched and Torn writes a partial result.
    if (cut.mode == PowerCutMode::All) {
        page = target;
        ++counters_.pagesProgrammed;
    }
    if (cut.mode != PowerCutMode::None) store_->write(row_, page);
    stop(Halt::Kind::PowerCut, "power cut during program of page " + std::to_string(row_) +
                                   " (block " + std::to_string(row_ / kPagesPerBlock) + ")");
}

// An erase's busy time: tBERS typical, or its maximum for one that fails.
void NandChip::eraseBlock() {
    if (phase_ != Phase::EraseAddress) {
        outOfSequence("erase start (0xD0) without an erase command and row address");
        begin(Phase::Idle);
        return;
    }
    // An erase takes row cycles and no column: three on a five-cycle chip, two on a four-cycle
    // one.
    const int cycles = type_.addressCycles - 2;
    if (addressCount_ != cycles) {
        checker_.report(ViolationKind::AddressCycles,
                        "block erase with %d address cycles; the chip takes %d", addressCount_,
                        cycles);
    }
    std::size_t row = 0;
    // Here the row starts at the first address byte, not the third: 0x40, 0x01 give row 0x0140 =
    // 320. The division below drops the page within the block, so any row of a block selects it.
    for (int i = 0; i < std::min(cycles, 3); ++i) row |= std::size_t{addressBytes_[i]} << (8 * i);
    const std::size_t block = row / kPagesPerBlock;
    begin(Phase::Idle);
    beginOperation(OperationKind::Erase);
    lastFailed_ = true;
    const ChipTiming& timing = type_.timing;
    if (block >= type_.blocks) {
        startBusy(timing.eraseTypicalNs);
        checker_.report(ViolationKind::Sequence, "erase of block %zu beyond the chip's %zu blocks",
                        block, type_.blocks);
        return;
    }
    if (!mayWrite("erase of block", block)) {
        lastFailed_ = false;
        startBusy(0);
        traceOperation("erase block %zu: refused, write-protected", block);
        return;
    }
    lastWrite_ = "erase of block " + std::to_string(block);
    if (const auto cut = faults_.powerCutAtStart()) {
        startBusy(timing.eraseTypicalNs);
        traceOperation("erase block %zu: power cut", block);
        countErase(block, cut->mode == PowerCutMode::All);
        cutErase(*cut, block);
        return;
    }
    // Asked once and kept, because both the wear count and the branch below depend on the same
    // answer.
    const bool fails = faults_.eraseFails(block);
    countErase(block, !fails);
    if (fails) {
        tearErase(block, block);
        startBusy(timing.eraseMaximumNs);
        clock_.programOrErase(false, busyUntil_, 0);
        if (trace_.on()) trace_.chip("erase of block %zu failed", block);
        traceOperation("erase block %zu: failed", block);
        return;
    }
    startBusy(timing.eraseTypicalNs);
    clock_.programOrErase(false, busyUntil_,
                          nanoseconds(timing.eraseMaximumNs - timing.eraseTypicalNs));
    store_->eraseBlock(block);
    ++counters_.blocksErased;
    lastFailed_ = false;
    if (trace_.on()) trace_.chip("block %zu erased", block);
    traceOperation("erase block %zu: ok", block);
}

// A partial erase sets a part of the block's cleared bits, page after page; `seed` starts it.
void NandChip::tearErase(std::size_t block, std::uint64_t seed) {
    // Started once for the whole block, not anew for each page.
    faults_.startPartial(seed);
    for (std::size_t page = block * kPagesPerBlock; page < (block + 1) * kPagesPerBlock; ++page) {
        RawPage bytes = store_->read(page);
        // A page that is all 0xFF has no cleared bits left to set, so it is neither torn nor
        // written.
        if (bytes == erasedPage()) continue;
        faults_.tear(bytes, erasedPage());
        store_->write(page, bytes);
    }
}

void NandChip::cutErase(const PowerCut& cut, std::size_t block) {
    // eraseBlock() has already called countErase() with completed true for this mode alone, so the
    // program counts match what is done to the store here.
    if (cut.mode == PowerCutMode::All) {
        store_->eraseBlock(block);
        ++counters_.blocksErased;
    } else if (cut.mode == PowerCutMode::Torn) {
        tearErase(block, cut.seed);
    }
    stop(Halt::Kind::PowerCut, "power cut during erase of block " + std::to_string(block));
}

void NandChip::takeWrittenData(BYTE value) {
    if (halt_) return;
    noteCycle("data write", value);
    checkNotBusy("data write");
    // The first data byte ends the address phase. A row beyond the chip still moves on to
    // ProgramInput: the data is taken, and programPage() fails the operation through rowValid_.
    if (phase_ == Phase::ProgramAddress) {
        rowValid_ = takePageAddress("page program", column_, row_);
        phase_ = Phase::ProgramInput;
    }
    if (phase_ != Phase::ProgramInput) {
        outOfSequence("data write outside a program sequence");
        return;
    }
    // From column 2048 there is room for 64 bytes; the 65th and later ones are dropped, with one
    // report.
    if (column_ < kRawPageBytes) {
        register_[column_++] = value;
        return;
    }
    if (pastEndReported_) return;
    pastEndReported_ = true;
    checker_.report(ViolationKind::PastPageEnd, "data sent past byte 2111 of page %zu", row_);
}

// A halted chip drives nothing onto the bus: reads give 0, which no status byte of a working
// chip is (it would show neither ready nor writable).
BYTE NandChip::giveReadData() {
    if (halt_) return 0x00;
    noteCycle("data read", 0);
    // Reading the status is how a driver learns that the chip is ready, so it is no violation
    // while busy.
    if (phase_ != Phase::StatusOutput) checkNotBusy("data read");
    switch (phase_) {
        case Phase::StatusOutput:
            return statusByte();
        case Phase::IdAddress:
            // The first read after the address cycle moves on to IdOutput, so this check runs once
            // per read ID command; a wrong count still gets the ID bytes.
            if (addressCount_ != 1) {
                checker_.report(ViolationKind::AddressCycles,
                                "read ID with %d address cycles; it takes 1", addressCount_);
            }
            phase_ = Phase::IdOutput;
            idIndex_ = 0;
            return nextIdByte();
        case Phase::IdOutput:
            return nextIdByte();
        case Phase::PageOutput:
            return nextPageByte();
        default:
            outOfSequence("data read with no output pending");
            return 0xFF;
    }
}

BYTE NandChip::nextIdByte() {
    const BYTE id[3] = {type_.maker, type_.device, type_.third};
    // The index stops at 3, so further reads go on giving 0x00.
    return idIndex_ < 3 ? id[idIndex_++] : BYTE{0x00};
}

BYTE NandChip::nextPageByte() {
    if (column_ < kRawPageBytes) return register_[column_++];
    if (!pastEndReported_) {
        pastEndReported_ = true;
        checker_.report(ViolationKind::PastPageEnd, "data read past byte 2111 of page %zu", row_);
    }
    // column_ stays at the page end, so later reads give 0xFF as well until a new command sets
    // another column.
    return 0xFF;
}

BYTE NandChip::statusByte() const {
    // The outcome is settled at the start command, so the fail bit can show while the chip is
    // still busy.
    BYTE status = lastFailed_ ? kNandStatusFail : BYTE{0};
    if (ready()) status |= kNandStatusReady | kNandStatusArrayReady;
    // Either cause of protection, the driver's line or the board's hold, turns the writable bit
    // off.
    if (pins_.writeEnabled && !faults_.writeProtected()) status |= kNandStatusWritable;
    return status;
}

}  // namespace platform::hw

// The board: its register blocks on the bus, the chip behind the SLC controller, and the host
// API. One mutex serialises every register access and every host call, so the driver's threads
// and a test's thread can meet on the bus.
#include "platform/board.h"

#include <mutex>
#include <stdexcept>

#include "gpio_block.h"
#include "nand_chip.h"
#include "platform/io_space.h"
#include "platform/kernel_faults.h"
#include "protocol_checker.h"
#include "slc_controller.h"
#include "system_control.h"

namespace platform::hw {
namespace {

// A device model on the bus: each access is counted and made under the board's lock.
template <typename Model>
class SerialisedWindow final : public IoDevice {
  public:
    SerialisedWindow(std::mutex& mutex, Counters& counters, Model& model)
        : mutex_(mutex), counters_(counters), model_(model) {}

    ULONG read(ULONG offset) override {
        std::lock_guard lock(mutex_);
        ++counters_.registerAccesses;
        return model_.read(offset);
    }

    void write(ULONG offset, ULONG value) override {
        std::lock_guard lock(mutex_);
        ++counters_.registerAccesses;
        model_.write(offset, value);
    }

  private:
    std::mutex& mutex_;
    Counters& counters_;
    Model& model_;
};

void checkChipType(const ChipType& chip) {
    if (chip.name == nullptr) throw std::invalid_argument("a chip type needs a name");
    const std::string name = chip.name;
    if (chip.blocks == 0) throw std::invalid_argument("chip " + name + " has no blocks");
    if (chip.addressCycles != 4 && chip.addressCycles != 5) {
        throw std::invalid_argument("chip " + name + " must take 4 or 5 address cycles");
    }
    const std::size_t rowLimit =
        chip.addressCycles == 4 ? std::size_t{1} << 16 : std::size_t{1} << 24;
    if (chip.pages() > rowLimit) {
        throw std::invalid_argument("chip " + name + " has more pages than its rows can address");
    }
    if (chip.writeEnableMask == 0) {
        throw std::invalid_argument("chip " + name + " needs a write-enable GPIO output");
    }
}

}  // namespace

struct Board::State {
    mutable std::mutex mutex;
    Counters counters;
    ChipPins pins;
    ProtocolChecker checker;
    NandChip chip{pins, checker, counters};
    SlcController slc{chip, pins, counters};
    SystemControl syscon;
    GpioBlock gpio{pins};
    SerialisedWindow<SlcController> slcWindow{mutex, counters, slc};
    SerialisedWindow<SystemControl> sysconWindow{mutex, counters, syscon};
    SerialisedWindow<GpioBlock> gpioWindow{mutex, counters, gpio};

    void powerOn(const ChipType& type, std::unique_ptr<PageStore> store, FaultPlan plan) {
        chip.insert(type, std::move(store), std::move(plan));
        slc.powerOn();
        syscon.powerOn();
        gpio.powerOn(type.writeEnableMask);
        counters = {};
        checker.clear();
    }
};

Board& Board::instance() {
    static auto* board = new Board;  // never destroyed: driver threads may reach it at exit
    return *board;
}

// The board exists from the moment the platform library is loaded, so its windows are on the
// bus before any driver maps them.
namespace {
[[maybe_unused]] Board& loadedBoard = Board::instance();
}

Board::Board() : state_(std::make_unique<State>()) {
    state_->powerOn(kChipEcDa, std::make_unique<MemoryStore>(kChipEcDa.pages()), {});
    attachIoWindow(kSlcBase, kWindowSize, state_->slcWindow);
    attachIoWindow(kSysconBase, kWindowSize, state_->sysconWindow);
    attachIoWindow(kGpioBase, kWindowSize, state_->gpioWindow);
}

Board::~Board() = default;

void Board::reset(const ChipType& chip, FaultPlan plan) {
    checkChipType(chip);
    reset(chip, std::make_unique<MemoryStore>(chip.pages()), std::move(plan));
}

void Board::reset(const ChipType& chip, std::unique_ptr<PageStore> store, FaultPlan plan) {
    checkChipType(chip);
    if (!store) throw std::invalid_argument("the board needs a page store");
    if (store->pageCount() != chip.pages()) {
        throw std::invalid_argument("the store holds " + std::to_string(store->pageCount()) +
                                    " pages; chip " + chip.name + " has " +
                                    std::to_string(chip.pages()) + " pages");
    }
    if (auto problem = ChipFaults::problemWith(plan, chip); !problem.empty()) {
        throw std::invalid_argument("fault plan: " + problem);
    }
    std::lock_guard lock(state_->mutex);
    state_->powerOn(chip, std::move(store), std::move(plan));
    clearBusFaults();
    KernelFaults::clear();
}

void Board::setFaults(FaultPlan plan) {
    std::lock_guard lock(state_->mutex);
    if (auto problem = ChipFaults::problemWith(plan, state_->chip.type()); !problem.empty()) {
        throw std::invalid_argument("fault plan: " + problem);
    }
    state_->chip.setFaults(std::move(plan));
}

ChipType Board::chip() const {
    std::lock_guard lock(state_->mutex);
    return state_->chip.type();
}

RawPage Board::readPage(std::size_t page) const {
    std::lock_guard lock(state_->mutex);
    return state_->chip.store().read(page);
}

void Board::writePage(std::size_t page, const RawPage& bytes) {
    std::lock_guard lock(state_->mutex);
    state_->chip.store().write(page, bytes);
}

void Board::eraseBlock(std::size_t block) {
    std::lock_guard lock(state_->mutex);
    state_->chip.store().eraseBlock(block);
}

Snapshot Board::snapshot(std::size_t firstBlock, std::size_t blockCount) const {
    std::lock_guard lock(state_->mutex);
    const auto& store = state_->chip.store();
    if (firstBlock + blockCount > state_->chip.type().blocks) {
        throw std::out_of_range("snapshot beyond the chip's blocks");
    }
    Snapshot shot{firstBlock, blockCount, {}};
    const std::size_t end = (firstBlock + blockCount) * kPagesPerBlock;
    for (std::size_t page = firstBlock * kPagesPerBlock; page < end; ++page) {
        RawPage bytes = store.read(page);
        if (bytes != erasedPage()) shot.writtenPages.emplace(page, bytes);
    }
    return shot;
}

Snapshot Board::snapshot() const { return snapshot(0, chip().blocks); }

std::vector<std::size_t> Board::changedPages(const Snapshot& before) const {
    std::lock_guard lock(state_->mutex);
    const auto& store = state_->chip.store();
    if (before.firstBlock + before.blockCount > state_->chip.type().blocks) {
        throw std::out_of_range("snapshot beyond the chip's blocks");
    }
    std::vector<std::size_t> changed;
    const std::size_t end = (before.firstBlock + before.blockCount) * kPagesPerBlock;
    for (std::size_t page = before.firstBlock * kPagesPerBlock; page < end; ++page) {
        const auto found = before.writtenPages.find(page);
        const RawPage& then = found == before.writtenPages.end() ? erasedPage() : found->second;
        if (store.read(page) != then) changed.push_back(page);
    }
    return changed;
}

ULONG Board::slcRegister(ULONG offset) const {
    std::lock_guard lock(state_->mutex);
    return state_->slc.peek(offset);
}

RegisterWrites Board::slcWrites(ULONG offset) const {
    std::lock_guard lock(state_->mutex);
    return state_->slc.writes(offset);
}

ULONG Board::flashClockControl() const {
    std::lock_guard lock(state_->mutex);
    return state_->syscon.flashClockControl();
}

ULONG Board::gpioOutputs() const {
    std::lock_guard lock(state_->mutex);
    return state_->gpio.outputs();
}

bool Board::chipEnableForced() const {
    std::lock_guard lock(state_->mutex);
    return state_->pins.chipEnable;
}

bool Board::writeEnableDriven() const {
    std::lock_guard lock(state_->mutex);
    return state_->pins.writeEnabled;
}

Counters Board::counters() const {
    std::lock_guard lock(state_->mutex);
    return state_->counters;
}

void Board::clearCounters() {
    std::lock_guard lock(state_->mutex);
    state_->counters = {};
}

std::vector<Violation> Board::violations() const {
    std::lock_guard lock(state_->mutex);
    return state_->checker.violations();
}

std::size_t Board::violationCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->checker.violations().size();
}

std::size_t Board::violationCount(ViolationKind kind) const {
    std::lock_guard lock(state_->mutex);
    return state_->checker.count(kind);
}

void Board::expectIdle() {
    std::lock_guard lock(state_->mutex);
    if (state_->pins.chipEnable) {
        state_->checker.report(ViolationKind::LeftEnabled,
                               "chip enable still forced when the driver should be idle");
    }
    if (state_->pins.writeEnabled) {
        state_->checker.report(ViolationKind::LeftEnabled,
                               "write enable still driven when the driver should be idle");
    }
}

}  // namespace platform::hw

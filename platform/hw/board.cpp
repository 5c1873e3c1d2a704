// The board: its register blocks on the bus, the chip behind the SLC controller, and the host
// API. One mutex serialises every register access and every host call, so the driver's threads
// and a test's thread can meet on the bus.
#include "platform/board.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>

#include "access_trace.h"
#include "gpio_block.h"
#include "nand_chip.h"
#include "platform/io_space.h"
#include "platform/kernel_faults.h"
#include "protocol_checker.h"
#include "slc_controller.h"
#include "system_control.h"

namespace platform::hw {
namespace {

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
    if (chip.partialProgramLimit < 1) {
        throw std::invalid_argument("chip " + name + " must allow at least one program a page");
    }
}

using HaltHandler = std::function<void(const Halt&)>;

// A halt waiting for the end of the access that caused it, to be handed to the handler.
struct HaltNotice {
    HaltHandler handler;
    Halt halt;
};

}  // namespace

struct Board::State {
    // A device model on the bus: each access is counted, traced and made under the board's lock.
    template <typename Model>
    class Window final : public IoDevice {
      public:
        Window(State& state, Model& model, const char* name)
            : state_(state), model_(model), name_(name) {}

        ULONG read(ULONG offset) override {
            return state_.access([&] {
                const ULONG value = model_.read(offset);
                if (state_.trace.on()) {
                    state_.trace.access(name_, offset, model_.registerName(offset), false, value);
                }
                return value;
            });
        }

        void write(ULONG offset, ULONG value) override {
            state_.access([&] {
                if (state_.trace.on()) {
                    state_.trace.access(name_, offset, model_.registerName(offset), true, value);
                }
                model_.write(offset, value);
                return ULONG{0};
            });
        }

      private:
        State& state_;
        Model& model_;
        const char* name_;
    };

    mutable std::mutex mutex;
    Counters counters;
    ChipPins pins;
    ProtocolChecker checker;
    AccessTrace trace;
    NandChip chip{pins, checker, counters, trace};
    SlcController slc{chip, pins, counters};
    SystemControl syscon;
    GpioBlock gpio{pins};
    Window<SlcController> slcWindow{*this, slc, "SLC"};
    Window<SystemControl> sysconWindow{*this, syscon, "SYSCON"};
    Window<GpioBlock> gpioWindow{*this, gpio, "GPIO"};
    HaltHandler haltHandler;
    bool haltDelivered = false;

    void powerOn(const ChipType& type, std::unique_ptr<PageStore> store, FaultPlan plan) {
        chip.insert(type, std::move(store), std::move(plan));
        slc.powerOn();
        syscon.powerOn();
        gpio.powerOn(type.writeEnableMask);
        counters = {};
        checker.clear();
        haltDelivered = false;
    }

    // One register access of a model. A store that throws under the chip halts the board: the
    // exception never leaves the access. A halt is handed to the handler after the lock is
    // released, so the handler may call the board.
    template <typename Run>
    ULONG access(Run&& run) {
        std::optional<HaltNotice> notice;
        ULONG result = 0;
        {
            std::lock_guard lock(mutex);
            ++counters.registerAccesses;
            try {
                result = run();
            } catch (const std::exception& error) {
                chip.haltOnStoreError(error.what());
            }
            if (chip.halt() && !haltDelivered) {
                haltDelivered = true;
                notice = HaltNotice{haltHandler, *chip.halt()};
            }
        }
        if (notice && notice->handler) notice->handler(notice->halt);
        return result;
    }
};

std::pair<int, std::size_t> Wear::mostProgrammedPage() const {
    const auto most = std::max_element(programsSinceErase.begin(), programsSinceErase.end());
    if (most == programsSinceErase.end()) return {0, 0};
    return {*most, static_cast<std::size_t>(most - programsSinceErase.begin())};
}

std::pair<int, std::size_t> Wear::mostErasedBlock() const {
    const auto most = std::max_element(erases.begin(), erases.end());
    if (most == erases.end()) return {0, 0};
    return {*most, static_cast<std::size_t>(most - erases.begin())};
}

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

Wear Board::wear() const {
    std::lock_guard lock(state_->mutex);
    return state_->chip.wear();
}

void Board::setHaltHandler(std::function<void(const Halt&)> handler) {
    std::lock_guard lock(state_->mutex);
    state_->haltHandler = std::move(handler);
}

std::optional<Halt> Board::halted() const {
    std::lock_guard lock(state_->mutex);
    return state_->chip.halt();
}

void Board::setAccessTrace(std::ostream* out) {
    std::lock_guard lock(state_->mutex);
    state_->trace.setStream(out);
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

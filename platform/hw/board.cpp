// The board: its register blocks on the bus, the chip behind the SLC controller, and the host
// API. One lock (board_lock.h) serialises every register access and every host call, so the
// driver's threads and a test's thread can meet on the bus.
#include "platform/board.h"

#include <algorithm>
#include <stdexcept>

#include "access_trace.h"
#include "board_lock.h"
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
    //
    // Most accesses come from the thread that holds the lock between accesses (chip enable
    // forced) with nothing to trace, and most of those are data cycles the chip takes inline
    // (the model's quick way, which changes nothing but the page register and the column): they
    // cost a look at the lock's shortcut and the chip's column. Other accesses under the
    // shortcut take the short way, which ends by checking what the access may have changed (chip
    // enable, a halt, a waiting thread); everything else goes the long way, out of line.
    template <typename Model>
    class Window final : public IoDevice {
      public:
        Window(State& state, Model& model, const char* name)
            : state_(state), model_(model), name_(name) {}

        ULONG read(ULONG offset) override {
            if constexpr (kQuick) {
                ULONG value;
                if (state_.shortAccess() && model_.readQuickly(offset, value)) [[likely]] {
                    ++state_.counters.registerAccesses;
                    return value;
                }
            }
            return slowRead(offset);
        }

        void write(ULONG offset, ULONG value) override {
            if constexpr (kQuick) {
                if (state_.shortAccess() && model_.writeQuickly(offset, value)) [[likely]] {
                    ++state_.counters.registerAccesses;
                    return;
                }
            }
            slowWrite(offset, value);
        }

      private:
        static constexpr bool kQuick = requires(Model & model, ULONG v) {
            model.readQuickly(ULONG{}, v);
            model.writeQuickly(ULONG{}, ULONG{});
        };

        [[gnu::noinline]] ULONG slowRead(ULONG offset) {
            if (state_.shortAccess()) return state_.shortWay([&] { return model_.read(offset); });
            return longRead(offset);
        }

        [[gnu::noinline]] void slowWrite(ULONG offset, ULONG value) {
            if (state_.shortAccess()) {
                state_.shortWay([&] {
                    model_.write(offset, value);
                    return ULONG{0};
                });
                return;
            }
            longWrite(offset, value);
        }

        ULONG longRead(ULONG offset) {
            return state_.access([&] {
                const SimTime at = state_.clock.now();
                const ULONG value = model_.read(offset);
                if (state_.trace.on())
                    state_.trace.access(at, name_, offset, registerName(offset), false, value);
                return value;
            });
        }

        void longWrite(ULONG offset, ULONG value) {
            state_.access([&] {
                if (state_.trace.on())
                    state_.trace.access(state_.clock.now(), name_, offset, registerName(offset),
                                        true, value);
                model_.write(offset, value);
                return ULONG{0};
            });
        }

        const char* registerName(ULONG offset) const { return model_.registerName(offset); }

        State& state_;
        Model& model_;
        const char* name_;
    };

    mutable BoardLock lock;
    Counters counters;
    ProtocolChecker checker;
    NandClock clock;
    AccessTrace trace{clock};
    SlcController slc{checker, counters, trace, clock};
    SystemControl syscon{clock, slc, checker};
    GpioBlock gpio{slc.chip(), clock};
    Window<SlcController> slcWindow{*this, slc, "SLC"};
    Window<SystemControl> sysconWindow{*this, syscon, "SYSCON"};
    Window<GpioBlock> gpioWindow{*this, gpio, "GPIO"};
    HaltHandler haltHandler;
    bool haltDelivered = false;
    BoardLock::Thread chipEnableHolder = nullptr;  // whose access forced chip enable

    // Members of the controller, at fixed offsets from here.
    NandChip& chip() { return slc.chip(); }
    const NandChip& chip() const { return slc.chip(); }
    const ChipPins& pins() const { return slc.chip().pins(); }

    // Held by a host call: the board's lock for the call's length.
    class Guard {
      public:
        explicit Guard(const State& state) : state_(state), me_(BoardLock::self()) {
            state_.lock.lock(me_);
        }
        ~Guard() { state_.lock.unlock(state_.mayKeepLock(me_), !state_.trace.on()); }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

      private:
        const State& state_;
        BoardLock::Thread me_;
    };

    // Whether `me` may hold the lock on between accesses: while chip enable its access forced
    // stays forced, and the chip works.
    bool mayKeepLock(BoardLock::Thread me) const {
        return pins().chipEnable && chipEnableHolder == me && !chip().halt();
    }

    void powerOn(const ChipType& type, std::unique_ptr<PageStore> store, FaultPlan plan) {
        clock.reset();
        chip().insert(type, std::move(store), std::move(plan));
        slc.powerOn();
        syscon.powerOn();
        gpio.powerOn(type.writeEnableMask);
        counters = {};
        checker.clear();
        haltDelivered = false;
        chipEnableHolder = nullptr;
    }

    // Whether an access may take the short way: its thread has the lock's shortcut (given only
    // while nothing is traced).
    bool shortAccess() const { return lock.shortcutFor(BoardLock::self()); }
    // One register access of a model the short way, with the lock held between accesses: the
    // lock is taken up again only when the access released chip enable, halted the board or
    // found another thread waiting.
    template <typename Run>
    ULONG shortWay(Run&& run) {
        ++counters.registerAccesses;
        const ULONG result = runGuarded(run);
        if (!(pins().chipEnable && !chip().halt() && lock.shortcutFor(BoardLock::self())))
            [[unlikely]] {
            lock.resume();
            finish(BoardLock::self(), true);
        }
        return result;
    }

    // One register access of a model the long way: the lock taken, and given up or kept after.
    // A store that throws under the chip halts the board: the exception never leaves the
    // access. A halt is handed to the handler after the lock is released, so the handler may
    // call the board.
    template <typename Run>
    ULONG access(Run&& run) {
        const BoardLock::Thread me = BoardLock::self();
        lock.lock(me);
        const bool chipEnabled = pins().chipEnable;
        ++counters.registerAccesses;
        const ULONG result = runGuarded(run);
        finish(me, chipEnabled);
        return result;
    }

    template <typename Run>
    ULONG runGuarded(Run& run) {
        try {
            return run();
        } catch (const std::exception& error) {
            chip().haltOnStoreError(error.what());
            return 0;
        }
    }

    // The end of an access with the lock taken: who forced chip enable, a halt to deliver, and
    // whether the lock is kept.
    void finish(BoardLock::Thread me, bool chipEnabledBefore) {
        if (pins().chipEnable != chipEnabledBefore) {
            chipEnableHolder = pins().chipEnable ? me : nullptr;
        }
        if (chip().halt() && !haltDelivered) [[unlikely]] {
            deliverHalt();
            return;
        }
        lock.unlock(mayKeepLock(me), !trace.on());
    }

    // Ends an access that halted the board: releases the lock, then calls the handler.
    [[gnu::noinline]] void deliverHalt() {
        haltDelivered = true;
        const HaltNotice notice{haltHandler, *chip().halt()};
        lock.unlock(false, false);
        if (notice.handler) notice.handler(notice.halt);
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
    const State::Guard guard(*state_);
    state_->powerOn(chip, std::move(store), std::move(plan));
    clearBusFaults();
    KernelFaults::clear();
}

void Board::setFaults(FaultPlan plan) {
    const State::Guard guard(*state_);
    if (auto problem = ChipFaults::problemWith(plan, state_->chip().type()); !problem.empty()) {
        throw std::invalid_argument("fault plan: " + problem);
    }
    state_->chip().setFaults(std::move(plan));
}

ChipType Board::chip() const {
    const State::Guard guard(*state_);
    return state_->chip().type();
}

RawPage Board::readPage(std::size_t page) const {
    const State::Guard guard(*state_);
    return state_->chip().store().read(page);
}

void Board::writePage(std::size_t page, const RawPage& bytes) {
    const State::Guard guard(*state_);
    state_->chip().store().write(page, bytes);
}

void Board::eraseBlock(std::size_t block) {
    const State::Guard guard(*state_);
    state_->chip().store().eraseBlock(block);
}

Snapshot Board::snapshot(std::size_t firstBlock, std::size_t blockCount) const {
    const State::Guard guard(*state_);
    const auto& store = state_->chip().store();
    if (firstBlock + blockCount > state_->chip().type().blocks) {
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
    const State::Guard guard(*state_);
    const auto& store = state_->chip().store();
    if (before.firstBlock + before.blockCount > state_->chip().type().blocks) {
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
    const State::Guard guard(*state_);
    return state_->slc.peek(offset);
}

RegisterWrites Board::slcWrites(ULONG offset) const {
    const State::Guard guard(*state_);
    return state_->slc.writes(offset);
}

ULONG Board::flashClockControl() const {
    const State::Guard guard(*state_);
    return state_->syscon.flashClockControl();
}

void Board::setFlashDiskMounted(bool mounted) {
    const State::Guard guard(*state_);
    state_->checker.flashDiskMounted(mounted);
}

ULONG Board::gpioOutputs() const {
    const State::Guard guard(*state_);
    return state_->gpio.outputs();
}

bool Board::chipEnableForced() const {
    const State::Guard guard(*state_);
    return state_->pins().chipEnable;
}

bool Board::writeEnableDriven() const {
    const State::Guard guard(*state_);
    return state_->pins().writeEnabled;
}

Wear Board::wear() const {
    const State::Guard guard(*state_);
    return state_->chip().wear();
}

void Board::setHaltHandler(std::function<void(const Halt&)> handler) {
    const State::Guard guard(*state_);
    state_->haltHandler = std::move(handler);
}

std::optional<Halt> Board::cutPower() {
    const State::Guard guard(*state_);
    if (state_->haltDelivered) return std::nullopt;
    state_->haltDelivered = true;
    state_->chip().cutPowerNow();
    return state_->chip().halt();
}

std::optional<Halt> Board::halted() const {
    const State::Guard guard(*state_);
    return state_->chip().halt();
}

void Board::setAccessTrace(std::ostream* out) {
    const State::Guard guard(*state_);
    state_->trace.setStream(out);
}

void Board::setOperationTrace(std::ostream* out) {
    const State::Guard guard(*state_);
    state_->trace.setOperationStream(out);
}

NandTime Board::nandTime() const {
    const State::Guard guard(*state_);
    return state_->clock.time();
}

Counters Board::counters() const {
    const State::Guard guard(*state_);
    return state_->counters;
}

void Board::clearCounters() {
    const State::Guard guard(*state_);
    state_->counters = {};
}

std::vector<Violation> Board::violations() const {
    const State::Guard guard(*state_);
    return state_->checker.violations();
}

std::size_t Board::violationCount() const {
    const State::Guard guard(*state_);
    return state_->checker.violations().size();
}

std::size_t Board::violationCount(ViolationKind kind) const {
    const State::Guard guard(*state_);
    return state_->checker.count(kind);
}

void Board::expectIdle() {
    const State::Guard guard(*state_);
    if (state_->pins().chipEnable) {
        state_->checker.report(ViolationKind::LeftEnabled,
                               "chip enable still forced when the driver should be idle");
    }
    if (state_->pins().writeEnabled) {
        state_->checker.report(ViolationKind::LeftEnabled,
                               "write enable still driven when the driver should be idle");
    }
}

}  // namespace platform::hw

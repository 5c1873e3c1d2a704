// MmMapIoSpace and the register accesses behind the driver kit's macros.
//
// A reserved, inaccessible address range (PROT_NONE) is cut into slots of 64 KiB; each mapping
// takes the next free slot, round robin, so a stale pointer rarely meets a new mapping. An access
// is decoded by arithmetic (slot index, offset) and handed to the device that owns the physical
// window. Accesses are the bus's hot path (one per byte the driver moves), so decoding takes no
// lock: a slot's fields are atomics, published by its live flag, and only mapping, unmapping and
// the fault log take the bus's mutex. Decoding allocates nothing and formats text only for a
// faulty access.
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <cinttypes>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "ceddk.h"
#include "fault_switches.h"
#include "platform/io_space.h"
#include "platform/kernel_faults.h"

namespace platform {
namespace {

constexpr std::size_t kSlotCount = 256;
constexpr std::size_t kSlotBytes = 64 * 1024;

struct Window {
    ULONG base;
    ULONG size;
    IoDevice* device;
};

// Written under the bus's mutex, the fields first and `live` and `limit` last; read without it.
struct Slot {
    // Offsets below it hold a whole word of the mapping: the mapped size less 3, 0 while the
    // slot is free (or its physical base is not word-aligned, which the quick look leaves to the
    // careful one). One comparison and the offset's alignment tell a good access.
    std::atomic<ULONG> limit{0};
    std::atomic<bool> live{false};
    std::atomic<ULONG> physicalBase{0};
    std::atomic<ULONG> size{0};
    std::atomic<IoDevice*> device{nullptr};
    std::atomic<ULONG> windowOffset{0};  // of the mapping's first byte within the device's window
};

struct IoSpace {
    std::mutex mutex;
    std::atomic<std::byte*> reserved{nullptr};
    std::vector<Window> windows;
    std::array<Slot, kSlotCount> slots;
    std::size_t nextSlot = 0;
    std::vector<BusFault> faults;
};

// Constant-initialised, so it is there before any static constructor attaches a window, and
// never destroyed: device models and driver threads outlive main.
union Space {
    constexpr Space() : value() {}
    ~Space() {}
    IoSpace value;
};
constinit Space theSpace;

IoSpace& space() { return theSpace.value; }

std::byte* reservedRange(IoSpace& s) {
    if (s.reserved.load(std::memory_order_relaxed) == nullptr) {
        void* range = mmap(nullptr, kSlotCount * kSlotBytes, PROT_NONE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (range != MAP_FAILED) s.reserved.store(static_cast<std::byte*>(range));
    }
    return s.reserved.load(std::memory_order_relaxed);
}

const Window* windowHolding(const IoSpace& s, std::uint64_t base, std::uint64_t size) {
    for (const auto& w : s.windows) {
        if (base >= w.base && base + size <= std::uint64_t{w.base} + w.size) return &w;
    }
    return nullptr;
}

void recordLocked(IoSpace& s, BusFaultKind kind, std::string description) {
    std::fprintf(stderr, "bus: %s: %s\n", toString(kind), description.c_str());
    s.faults.push_back({kind, std::move(description)});
}

// An access the bus itself cannot deliver: always the driver's error.
void faultLocked(IoSpace& s, const char* format, auto... values) {
    char line[160];
    std::snprintf(line, sizeof line, format, values...);
    recordLocked(s, BusFaultKind::DriverError, line);
}

// The device and offset an access at `address` reaches; no device when the access is faulty.
struct Target {
    IoDevice* device = nullptr;
    ULONG offset = 0;
};

// A faulty access, logged under the mutex; out of the decoding's way.
[[gnu::cold, gnu::noinline]] void accessFault(const char* format, auto... values) {
    auto& s = space();
    std::lock_guard lock(s.mutex);
    faultLocked(s, format, values...);
}

// Every check with its own message: the way an access goes when the quick look in decode()
// finds something wrong.
[[gnu::cold, gnu::noinline]] Target decodeFaulty(volatile ULONG* address, const char* access) {
    auto& s = space();
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    const auto first = reinterpret_cast<std::uintptr_t>(s.reserved.load(std::memory_order_acquire));
    if (first == 0 || at < first || at >= first + kSlotCount * kSlotBytes) {
        accessFault("%s at 0x%" PRIxPTR ", which is not a mapped register address", access, at);
        return {};
    }
    const Slot& slot = s.slots[(at - first) / kSlotBytes];
    const auto offset = static_cast<ULONG>((at - first) % kSlotBytes);
    if (!slot.live.load(std::memory_order_acquire)) {
        accessFault("%s at 0x%" PRIxPTR " after its mapping was released", access, at);
        return {};
    }
    const ULONG base = slot.physicalBase.load(std::memory_order_relaxed);
    const ULONG size = slot.size.load(std::memory_order_relaxed);
    const ULONG physical = base + offset;
    if (offset + sizeof(ULONG) > size) {
        accessFault("%s at physical 0x%08X, outside the 0x%X bytes mapped at 0x%08X", access,
                    physical, size, base);
        return {};
    }
    if (physical % sizeof(ULONG) != 0) {
        accessFault("unaligned %s at physical 0x%08X", access, physical);
        return {};
    }
    return {slot.device.load(std::memory_order_relaxed),
            slot.windowOffset.load(std::memory_order_relaxed) + offset};
}

// The quick look: true with the target for an access inside a live mapping whose physical base
// is word-aligned (all the board's are); anything else goes to decodeFaulty(), which also
// delivers a good access to a mapping at an odd base.
[[gnu::always_inline]] inline bool decodeQuickly(volatile ULONG* address, Target& target) {
    auto& s = space();
    const auto delta = reinterpret_cast<std::uintptr_t>(address) -
                       reinterpret_cast<std::uintptr_t>(s.reserved.load(std::memory_order_acquire));
    if (delta >= kSlotCount * kSlotBytes) return false;
    const Slot& slot = s.slots[delta / kSlotBytes];
    const auto offset = static_cast<ULONG>(delta % kSlotBytes);
    if (offset >= slot.limit.load(std::memory_order_acquire) || offset % sizeof(ULONG) != 0) {
        return false;
    }
    target = {slot.device.load(std::memory_order_relaxed),
              slot.windowOffset.load(std::memory_order_relaxed) + offset};
    return true;
}

[[gnu::cold, gnu::noinline]] ULONG readCarefully(volatile ULONG* address) {
    const Target target = decodeFaulty(address, "read");
    return target.device != nullptr ? target.device->read(target.offset) : 0;
}

[[gnu::cold, gnu::noinline]] void writeCarefully(volatile ULONG* address, ULONG value) {
    const Target target = decodeFaulty(address, "write");
    if (target.device != nullptr) target.device->write(target.offset, value);
}

}  // namespace

IoDevice::~IoDevice() = default;

void attachIoWindow(ULONG base, ULONG size, IoDevice& device) {
    auto& s = space();
    std::lock_guard lock(s.mutex);
    for (auto& w : s.windows) {
        if (w.base == base) {
            w = {base, size, &device};
            return;
        }
        assert(base + std::uint64_t{size} <= w.base || w.base + std::uint64_t{w.size} <= base);
    }
    s.windows.push_back({base, size, &device});
}

void reportBusFault(BusFaultKind kind, const std::string& description) {
    auto& s = space();
    std::lock_guard lock(s.mutex);
    recordLocked(s, kind, description);
}

std::vector<BusFault> busFaultRecords() {
    auto& s = space();
    std::lock_guard lock(s.mutex);
    return s.faults;
}

std::vector<std::string> busFaults() {
    auto& s = space();
    std::lock_guard lock(s.mutex);
    std::vector<std::string> lines;
    for (const auto& fault : s.faults) lines.push_back(fault.description);
    return lines;
}

std::size_t busFaultCount() {
    auto& s = space();
    std::lock_guard lock(s.mutex);
    return s.faults.size();
}

std::size_t busFaultCount(BusFaultKind kind) {
    auto& s = space();
    std::lock_guard lock(s.mutex);
    return static_cast<std::size_t>(std::count_if(
        s.faults.begin(), s.faults.end(), [&](const BusFault& f) { return f.kind == kind; }));
}

const char* toString(BusFaultKind kind) {
    switch (kind) {
        case BusFaultKind::DriverError:
            return "driver error";
        case BusFaultKind::NotModelled:
            return "not modelled";
    }
    return "unknown";
}

void clearBusFaults() {
    auto& s = space();
    std::lock_guard lock(s.mutex);
    s.faults.clear();
}

std::size_t KernelFaults::liveMappings() {
    auto& s = space();
    std::lock_guard lock(s.mutex);
    std::size_t live = 0;
    for (const auto& slot : s.slots) live += slot.live.load() ? 1 : 0;
    return live;
}

}  // namespace platform

extern "C" PVOID MmMapIoSpace(PHYSICAL_ADDRESS physical, ULONG size, BOOL) {
    using namespace platform;
    const auto base = static_cast<std::uint64_t>(physical.QuadPart);
    if (faults::takeMappingFailure(physical.LowPart) || size == 0 || size > kSlotBytes) {
        return nullptr;
    }
    auto& s = space();
    std::lock_guard lock(s.mutex);
    const Window* window = windowHolding(s, base, size);
    std::byte* reserved = reservedRange(s);
    if (window == nullptr || reserved == nullptr) return nullptr;
    for (std::size_t tried = 0; tried < kSlotCount; ++tried) {
        const std::size_t index = (s.nextSlot + tried) % kSlotCount;
        Slot& slot = s.slots[index];
        if (slot.live.load(std::memory_order_relaxed)) continue;
        slot.physicalBase.store(static_cast<ULONG>(base), std::memory_order_relaxed);
        slot.size.store(size, std::memory_order_relaxed);
        slot.device.store(window->device, std::memory_order_relaxed);
        slot.windowOffset.store(static_cast<ULONG>(base - window->base), std::memory_order_relaxed);
        slot.live.store(true, std::memory_order_release);
        const bool wordAligned = base % sizeof(ULONG) == 0;
        slot.limit.store(wordAligned && size > 3 ? size - 3 : 0, std::memory_order_release);
        s.nextSlot = (index + 1) % kSlotCount;
        return reserved + index * kSlotBytes;
    }
    return nullptr;
}

extern "C" void MmUnmapIoSpace(PVOID address, ULONG size) {
    using namespace platform;
    auto& s = space();
    std::lock_guard lock(s.mutex);
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    const auto first = reinterpret_cast<std::uintptr_t>(s.reserved.load());
    if (first != 0 && at >= first && (at - first) % kSlotBytes == 0 &&
        (at - first) / kSlotBytes < kSlotCount) {
        Slot& slot = s.slots[(at - first) / kSlotBytes];
        if (slot.live.load()) {
            if (slot.size.load() != size) {
                faultLocked(s, "unmap of 0x%X bytes at physical 0x%08X, mapped with 0x%X", size,
                            slot.physicalBase.load(), slot.size.load());
            }
            slot.limit.store(0, std::memory_order_release);
            slot.live.store(false, std::memory_order_release);
            return;
        }
    }
    faultLocked(s, "unmap of 0x%" PRIxPTR ", which is not a live mapping", at);
}

extern "C" ULONG READ_REGISTER_ULONG(volatile ULONG* address) {
    platform::Target target;
    if (platform::decodeQuickly(address, target)) [[likely]] {
        return target.device->read(target.offset);
    }
    return platform::readCarefully(address);
}

extern "C" void WRITE_REGISTER_ULONG(volatile ULONG* address, ULONG value) {
    platform::Target target;
    if (platform::decodeQuickly(address, target)) [[likely]] {
        target.device->write(target.offset, value);
        return;
    }
    platform::writeCarefully(address, value);
}

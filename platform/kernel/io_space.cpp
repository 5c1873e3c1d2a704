// MmMapIoSpace and the register accesses behind the driver kit's macros.
//
// A reserved, inaccessible address range (PROT_NONE) is cut into slots of 64 KiB; each mapping
// takes the next free slot, round robin, so a stale pointer rarely meets a new mapping. An access
// is decoded by arithmetic (slot index, offset) and handed to the device that owns the physical
// window; the decoding allocates nothing and formats text only for a faulty access.
#include <sys/mman.h>

#include <algorithm>
#include <array>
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

struct Slot {
    bool live = false;
    ULONG physicalBase = 0;
    ULONG size = 0;
    IoDevice* device = nullptr;
    ULONG windowOffset = 0;  // of the mapping's first byte within the device's window
};

struct IoSpace {
    std::mutex mutex;
    std::byte* reserved = nullptr;
    std::vector<Window> windows;
    std::array<Slot, kSlotCount> slots;
    std::size_t nextSlot = 0;
    std::vector<BusFault> faults;
};

IoSpace& space() {
    static auto* instance = new IoSpace;  // never destroyed: device models outlive main
    return *instance;
}

std::byte* reservedRange(IoSpace& s) {
    if (s.reserved == nullptr) {
        void* range = mmap(nullptr, kSlotCount * kSlotBytes, PROT_NONE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (range != MAP_FAILED) s.reserved = static_cast<std::byte*>(range);
    }
    return s.reserved;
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

Target decode(volatile ULONG* address, const char* access) {
    auto& s = space();
    std::lock_guard lock(s.mutex);
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    const auto first = reinterpret_cast<std::uintptr_t>(s.reserved);
    if (s.reserved == nullptr || at < first || at >= first + kSlotCount * kSlotBytes) {
        faultLocked(s, "%s at 0x%" PRIxPTR ", which is not a mapped register address", access, at);
        return {};
    }
    const Slot& slot = s.slots[(at - first) / kSlotBytes];
    const auto offset = static_cast<ULONG>((at - first) % kSlotBytes);
    if (!slot.live) {
        faultLocked(s, "%s at 0x%" PRIxPTR " after its mapping was released", access, at);
        return {};
    }
    const ULONG physical = slot.physicalBase + offset;
    if (offset + sizeof(ULONG) > slot.size) {
        faultLocked(s, "%s at physical 0x%08X, outside the 0x%X bytes mapped at 0x%08X", access,
                    physical, slot.size, slot.physicalBase);
        return {};
    }
    if (physical % sizeof(ULONG) != 0) {
        faultLocked(s, "unaligned %s at physical 0x%08X", access, physical);
        return {};
    }
    return {slot.device, slot.windowOffset + offset};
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
    for (const auto& slot : s.slots) live += slot.live ? 1 : 0;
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
        if (slot.live) continue;
        slot = {true, static_cast<ULONG>(base), size, window->device,
                static_cast<ULONG>(base - window->base)};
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
    const auto first = reinterpret_cast<std::uintptr_t>(s.reserved);
    if (s.reserved != nullptr && at >= first && (at - first) % kSlotBytes == 0 &&
        (at - first) / kSlotBytes < kSlotCount) {
        Slot& slot = s.slots[(at - first) / kSlotBytes];
        if (slot.live) {
            if (slot.size != size) {
                faultLocked(s, "unmap of 0x%X bytes at physical 0x%08X, mapped with 0x%X", size,
                            slot.physicalBase, slot.size);
            }
            slot.live = false;
            return;
        }
    }
    faultLocked(s, "unmap of 0x%" PRIxPTR ", which is not a live mapping", at);
}

extern "C" ULONG READ_REGISTER_ULONG(volatile ULONG* address) {
    const auto target = platform::decode(address, "read");
    return target.device != nullptr ? target.device->read(target.offset) : 0;
}

extern "C" void WRITE_REGISTER_ULONG(volatile ULONG* address, ULONG value) {
    const auto target = platform::decode(address, "write");
    if (target.device != nullptr) target.device->write(target.offset, value);
}

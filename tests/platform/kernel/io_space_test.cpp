/*
 * Tests register mappings against a fake device attached to a window of physical addresses. Tests
 * map part of the window and use the register macros, which carry an access to the device or, if
 * it is invalid, record a bus fault instead. The fixture resets the device, the fault log and the
 * switches before each test and compares the number of live mappings afterwards, so every
 * successful mapping has to be unmapped.
 */
#include <gtest/gtest.h>
#include <ceddk.h>
#include <windows.h>

#include <array>
#include <utility>
#include <vector>

#include "platform/io_space.h"
#include "platform/kernel_faults.h"

namespace {

using platform::KernelFaults;

constexpr ULONG kTestBase = 0x70000000;
constexpr ULONG kTestWindow = 0x100;

// A register file of 64 words that records every access.
class RecordingDevice : public platform::IoDevice {
  public:
    // Offsets are bytes from the start of the window, so offset 0x14 is word 5. There is no bounds
    // check here: the caller must stay below 0x100, the end of the 64 words.
    ULONG read(ULONG offset) override {
        reads.push_back(offset);
        return words[offset / 4];
    }
    void write(ULONG offset, ULONG value) override {
        writes.emplace_back(offset, value);
        words[offset / 4] = value;
    }
    std::array<ULONG, kTestWindow / 4> words{};
    std::vector<ULONG> reads;
    std::vector<std::pair<ULONG, ULONG>> writes;
};

// A `high` of 1 adds 4 GB, so low part 0x70000000 then means 0x170000000.
PHYSICAL_ADDRESS physical(ULONG low, LONG high = 0) {
    PHYSICAL_ADDRESS address{};
    address.LowPart = low;
    address.HighPart = high;
    return address;
}

class IoSpace : public ::testing::Test {
  protected:
    void SetUp() override {
        // Zeroes the words and empties both access logs, since the device object is shared by all
        // tests of the fixture.
        device = {};
        platform::attachIoWindow(kTestBase, kTestWindow, device);
        platform::clearBusFaults();
        KernelFaults::clear();
        mappingsBefore = KernelFaults::liveMappings();
    }
    void TearDown() override { EXPECT_EQ(mappingsBefore, KernelFaults::liveMappings()); }

    // Static because the window stays attached to it after a test ends; nothing in the fixture
    // detaches it.
    static inline RecordingDevice device;
    std::size_t mappingsBefore = 0;
};

TEST_F(IoSpace, AccessesThroughTheMacrosReachTheOwningDevice) {
    auto* regs =
        static_cast<volatile ULONG*>(MmMapIoSpace(physical(kTestBase + 0x10), 0x40, FALSE));
    ASSERT_NE(nullptr, regs);
    EXPECT_EQ(mappingsBefore + 1, KernelFaults::liveMappings());

    // The mapping starts 0x10 into the window, so `regs + 1` is offset 0x14 there, not 0x04.
    OUTREG32(regs + 1, 0x12345678);
    EXPECT_EQ(0x12345678u, device.words[0x14 / 4]) << "offsets count from the window's base";
    device.words[0x18 / 4] = 0xCAFEF00D;
    EXPECT_EQ(0xCAFEF00Du, INREG32(regs + 2));
    // Setting and clearing bits read the register, change it and write it back: 0x20, then 0x21,
    // then 0x01.
    SETREG32(regs, 0x20);
    SETREG32(regs, 0x01);
    CLRREG32(regs, 0x20);
    EXPECT_EQ(0x01u, device.words[0x10 / 4]);
    WRITE_REGISTER_ULONG(regs + 3, 9);
    EXPECT_EQ(9u, READ_REGISTER_ULONG(regs + 3));
    // The exact read log: INREG32 at 0x18, one read for each of the three bit operations at 0x10,
    // and the last read at 0x1C. Plain writes add nothing, and a doubled read would fail here,
    // which matters for registers that change when read.
    EXPECT_EQ((std::vector<ULONG>{0x18, 0x10, 0x10, 0x10, 0x1C}), device.reads);
    EXPECT_EQ(0u, platform::busFaultCount());
    MmUnmapIoSpace(const_cast<ULONG*>(regs), 0x40);
}

TEST_F(IoSpace, AMappingAtAnOddBaseDeliversTheWordsThatAreAlignedInPhysicalMemory) {
    // Alignment is judged by physical address. The mapping starts at 0x70000002, so `base + 2` is
    // 0x70000004 and `base + 6` is 0x70000008, both aligned, while `base` itself is not.
    auto* base = static_cast<BYTE*>(MmMapIoSpace(physical(kTestBase + 2), 0x20, FALSE));
    ASSERT_NE(nullptr, base);
    device.words[0x04 / 4] = 0xA5A5A5A5;
    EXPECT_EQ(0xA5A5A5A5u, READ_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(base + 2)));
    WRITE_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(base + 6), 0x77);
    EXPECT_EQ(0x77u, device.words[0x08 / 4]);
    EXPECT_EQ(0u, platform::busFaultCount());
    // The unaligned read yields 0 and is logged as a fault.
    EXPECT_EQ(0u, READ_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(base)));
    ASSERT_EQ(1u, platform::busFaultCount());
    EXPECT_NE(std::string::npos, platform::busFaults()[0].find("unaligned read at physical"));
    MmUnmapIoSpace(base, 0x20);
}

TEST_F(IoSpace, PlainDereferenceOfAMappedAddressDies) {
    // Runs each death test in a freshly started copy of the test program. Only that child dies, so
    // the mapping here stays live and still has to be unmapped.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto* regs = static_cast<volatile ULONG*>(MmMapIoSpace(physical(kTestBase), 0x40, FALSE));
    ASSERT_NE(nullptr, regs);
    // Mapped addresses are not ordinary memory: code that bypasses the macros must crash rather
    // than read or write something unnoticed.
    EXPECT_DEATH({ [[maybe_unused]] ULONG value = *regs; }, "");
    EXPECT_DEATH({ *regs = 1; }, "");
    MmUnmapIoSpace(const_cast<ULONG*>(regs), 0x40);
}

struct MapCase {
    const char* name;
    PHYSICAL_ADDRESS address;
    ULONG size;
};

void PrintTo(const MapCase& c, std::ostream* os) { *os << c.name; }

class IoSpaceRefusals : public IoSpace, public ::testing::WithParamInterface<MapCase> {};

TEST_P(IoSpaceRefusals, MappingNoDeviceWholyOwnsFails) {
    EXPECT_EQ(nullptr, MmMapIoSpace(GetParam().address, GetParam().size, FALSE));
    EXPECT_EQ(mappingsBefore, KernelFaults::liveMappings());
}

// RunsPastTheWindow starts inside but ends at 0xF0 + 0x20 = 0x110, past the 0x100 bytes.
// AboveFourGigabytes has the low part of a valid address, so it would be mapped if the high part
// were ignored.
INSTANTIATE_TEST_SUITE_P(
    Kernel, IoSpaceRefusals,
    ::testing::Values(MapCase{"NoDeviceThere", physical(0x60000000), 0x10},
                      MapCase{"RunsPastTheWindow", physical(kTestBase + 0xF0), 0x20},
                      MapCase{"EmptyRange", physical(kTestBase), 0},
                      MapCase{"AboveFourGigabytes", physical(kTestBase, 1), 0x10}),
    [](const auto& info) { return std::string(info.param.name); });

struct FaultyAccess {
    const char* name;
    std::size_t byteOffset;  // from the mapped address
    bool afterUnmap;
    const char* logged;
};

void PrintTo(const FaultyAccess& c, std::ostream* os) { *os << c.name; }

class IoSpaceFaults : public IoSpace, public ::testing::WithParamInterface<FaultyAccess> {};

TEST_P(IoSpaceFaults, AreLoggedCountedAndNeverDelivered) {
    const auto& c = GetParam();
    auto* base = static_cast<BYTE*>(MmMapIoSpace(physical(kTestBase), 0x40, FALSE));
    ASSERT_NE(nullptr, base);
    // Computed before the unmap, so the AfterUnmap row uses an address that used to be good.
    auto* at = reinterpret_cast<volatile ULONG*>(base + c.byteOffset);
    if (c.afterUnmap) MmUnmapIoSpace(base, 0x40);
    // Makes a wrongly delivered read visible as 0x11111111 instead of 0. Filling the array
    // directly bypasses `write`, so the logs stay empty.
    device.words.fill(0x11111111);

    EXPECT_EQ(0u, READ_REGISTER_ULONG(at));
    WRITE_REGISTER_ULONG(at, 5);
    EXPECT_TRUE(device.reads.empty());
    EXPECT_TRUE(device.writes.empty());
    // One fault for the read and one for the write. The read came first, so entry 0 is the one
    // compared with the expected text.
    ASSERT_EQ(2u, platform::busFaultCount());
    EXPECT_EQ(2u, platform::busFaultCount(platform::BusFaultKind::DriverError))
        << "a correct driver never makes these accesses";
    EXPECT_NE(std::string::npos, platform::busFaults()[0].find(c.logged))
        << platform::busFaults()[0];
    if (!c.afterUnmap) MmUnmapIoSpace(base, 0x40);
}

// A word at 0x3E covers 0x3E to 0x41 and leaves the 0x40-byte mapping. It is unaligned as well,
// yet the expected text is the one about the range.
INSTANTIATE_TEST_SUITE_P(
    Kernel, IoSpaceFaults,
    ::testing::Values(FaultyAccess{"Unaligned", 2, false, "unaligned read at physical 0x70000002"},
                      FaultyAccess{"BeyondTheMappedSize", 0x40, false, "outside the 0x40 bytes"},
                      FaultyAccess{"LastWordStraddlesTheEnd", 0x3E, false, "outside"},
                      FaultyAccess{"AfterUnmap", 0, true, "after its mapping was released"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(IoSpace, AddressesOutsideAnyMappingAndBadUnmapsAreFaults) {
    ULONG plain = 0;
    EXPECT_EQ(0u, READ_REGISTER_ULONG(&plain));
    EXPECT_NE(std::string::npos, platform::busFaults().back().find("not a mapped register"));
    MmUnmapIoSpace(&plain, 4);
    EXPECT_NE(std::string::npos, platform::busFaults().back().find("not a live mapping"));
    EXPECT_EQ(2u, platform::busFaultCount());

    void* regs = MmMapIoSpace(physical(kTestBase), 0x40, FALSE);
    // The size does not match the mapping, which is logged, but the mapping is released anyway;
    // otherwise the count in TearDown would be off.
    MmUnmapIoSpace(regs, 0x20);
    EXPECT_NE(std::string::npos, platform::busFaults().back().find("mapped with 0x40"));
    EXPECT_EQ(mappingsBefore, KernelFaults::liveMappings()) << "unmapped all the same";
}

TEST_F(IoSpace, MappingFailsOnceForTheChosenBase) {
    // The switch waits for this physical base: mapping another base leaves it armed, and the first
    // attempt at the chosen one uses it up.
    KernelFaults::failMapping(kTestBase + 0x20);
    void* other = MmMapIoSpace(physical(kTestBase), 0x10, FALSE);
    EXPECT_NE(nullptr, other) << "another base maps";
    EXPECT_EQ(nullptr, MmMapIoSpace(physical(kTestBase + 0x20), 0x10, FALSE));
    void* again = MmMapIoSpace(physical(kTestBase + 0x20), 0x10, FALSE);
    EXPECT_NE(nullptr, again);
    MmUnmapIoSpace(other, 0x10);
    MmUnmapIoSpace(again, 0x10);
}

TEST_F(IoSpace, EachMappingGetsItsOwnAddress) {
    void* first = MmMapIoSpace(physical(kTestBase), 0x10, FALSE);
    void* second = MmMapIoSpace(physical(kTestBase), 0x10, FALSE);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    EXPECT_NE(first, second);
    // Written through one mapping and read through the other, so the two addresses must lead to
    // the same device word.
    OUTREG32(second, 3);
    EXPECT_EQ(3u, INREG32(first)) << "both reach the same register";
    MmUnmapIoSpace(first, 0x10);
    MmUnmapIoSpace(second, 0x10);
}

}  // namespace

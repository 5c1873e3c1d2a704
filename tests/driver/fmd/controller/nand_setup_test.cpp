// Controller set-up and chip identification through FMD_Init, the geometry query, and what
// FMD_Deinit leaves behind after every way the set-up can fail.
#include <ceddk.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "controller_fixture.h"
#include "fmd/controller/nand_bus.h"
#include "platform/handles.h"
#include "platform/kernel_faults.h"
#include "platform/local_memory.h"

namespace {

namespace hw = platform::hw;
using platform::KernelFaults;

// What the kernel and the heap hold, to prove a failed or repeated set-up leaves nothing behind.
struct Holdings {
    std::size_t mappings;
    std::size_t sysIntrs;
    std::size_t handles;
    std::size_t blocks;
    static Holdings now() {
        return {KernelFaults::liveMappings(), KernelFaults::liveSysIntrs(),
                platform::openHandleCount(), platform::LocalMemory::liveBlocks()};
    }
    bool operator==(const Holdings&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Holdings& h) {
    return out << "{mappings " << h.mappings << ", sysintrs " << h.sysIntrs << ", handles "
               << h.handles << ", blocks " << h.blocks << "}";
}

// Writes the flash clock control register the way another driver of the board would.
void setFlashClockControl(ULONG value) {
    PHYSICAL_ADDRESS base{};
    base.QuadPart = hw::kSysconBase;
    auto* syscon = static_cast<volatile ULONG*>(MmMapIoSpace(base, hw::kWindowSize, FALSE));
    ASSERT_NE(syscon, nullptr);
    OUTREG32(syscon + hw::syscon::kFlashClockControl / 4, value);
    MmUnmapIoSpace(const_cast<ULONG*>(syscon), hw::kWindowSize);
}

class SetUpTest : public testsupport::BoardFixture {
  protected:
    // The FMD layer keeps state for the life of the library from its first FMD_Init on (its
    // free-page counters and their lock); one set-up before the test makes it part of the
    // baseline, so the holdings compared are the controller set-up's own.
    void SetUp() override {
        FMD_Init(nullptr, nullptr, nullptr);
        FMD_Deinit(&nandContext);
        BoardFixture::SetUp();
    }

    void TearDown() override {
        platform::LocalMemory::allowAll();
        FMD_Deinit(&nandContext);
        BoardFixture::TearDown();
    }

    static bool init() { return FMD_Init(nullptr, nullptr, nullptr) != nullptr; }

    // A page written and read back: the chip's address cycles, write-enable line and ECC mode
    // all have to be right for this to pass without a protocol violation.
    static void expectPageRoundTrip() {
        std::vector<BYTE> data(kBytesPerSector);
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<BYTE>(i * 7 + 3);
        const SectorInfo info = makeInfo(0x00000099, 0xFFFD);
        const DWORD sector = (nandContext.numBlocks - 1) * 64 + 5;
        ASSERT_TRUE(NandWriteSectors(sector, data.data(), &info, 1));
        std::vector<BYTE> read(kBytesPerSector);
        SectorInfo readInfo{};
        ASSERT_TRUE(NandReadSectors(sector, read.data(), &readInfo, 1));
        EXPECT_EQ(read, data);
        EXPECT_EQ(readInfo, info);
        EXPECT_TRUE(NandEraseBlock(sector / 64));
        EXPECT_TRUE(sameBytes(hw::erasedPage(), board().readPage(sector)));
    }
};

struct ChipRowCase {
    hw::ChipType chip;
    DWORD numBlocks;
    DWORD addressCycles;
    DWORD writeEnableMask;
    DWORD eccBits;
};

void PrintTo(const ChipRowCase& c, std::ostream* out) { *out << c.chip.name; }

class IdentifyTest : public SetUpTest, public ::testing::WithParamInterface<ChipRowCase> {};

TEST_P(IdentifyTest, FillsGeometryAndMode) {
    const ChipRowCase& c = GetParam();
    useChip(c.chip);
    ASSERT_TRUE(init()) << debugLog.text();
    EXPECT_EQ(nandContext.numBlocks, c.numBlocks);
    EXPECT_EQ(totalBlocks, c.numBlocks);
    EXPECT_EQ(nandContext.addressCycles, c.addressCycles);
    EXPECT_EQ(writeEnableMask, c.writeEnableMask);
    EXPECT_EQ(nandContext.eccBits, c.eccBits);
    EXPECT_EQ(nandContext.sectorsPerBlock, 64);
    EXPECT_EQ(nandContext.bytesPerSector, 2048);
    EXPECT_EQ(nandContext.bytesPerBlock, 131072u);
    EXPECT_EQ(debugLog.count("FMD: Using " + std::to_string(c.eccBits) + "bit ECC.\r\n"), 1u);

    FlashInfo info{};
    ASSERT_TRUE(FMD_GetInfo(&info));
    EXPECT_EQ(info.flashType, NAND);
    EXPECT_EQ(info.dwNumBlocks, c.numBlocks);
    EXPECT_EQ(info.dwBytesPerBlock, 131072u);
    EXPECT_EQ(info.wSectorsPerBlock, 64);
    EXPECT_EQ(info.wDataBytesPerSector, 2048);
    expectPageRoundTrip();
}

TEST_P(IdentifyTest, ProgramsTheControllerRegisters) {
    useChip(GetParam().chip);
    ASSERT_TRUE(init());
    EXPECT_EQ(board().flashClockControl(), 5u);
    EXPECT_EQ(board().slcWrites(hw::slc::kControl).last, 4u);
    EXPECT_EQ(board().slcWrites(hw::slc::kIntEnable).last, 1u);
    EXPECT_EQ(board().slcWrites(hw::slc::kIntClear).last, 3u);
    EXPECT_EQ(board().slcWrites(hw::slc::kTiming).last, 0x31233113u);
    EXPECT_EQ(board().slcRegister(hw::slc::kConfig), 0u);
    EXPECT_FALSE(board().chipEnableForced());
    EXPECT_FALSE(board().writeEnableDriven());
}

INSTANTIATE_TEST_SUITE_P(SupportedChips, IdentifyTest,
                         ::testing::Values(ChipRowCase{hw::kChipEcF1, 1024, 4, 0x4000, 1},
                                           ChipRowCase{hw::kChipEcDa, 2048, 5, 0x4000, 1},
                                           ChipRowCase{hw::kChip20Aa, 2048, 5, 0x4000, 1},
                                           ChipRowCase{hw::kChip2cAa90, 2048, 5, 0x20, 4},
                                           ChipRowCase{hw::kChip2cAa80, 2048, 5, 0x20, 1}),
                         [](const auto& info) {
                             std::string name = info.param.chip.name;
                             for (char& ch : name) ch = ch == ' ' ? '_' : ch;
                             return name;
                         });

struct UnsupportedCase {
    hw::ChipType chip;
    bool printsEccMode;
};

void PrintTo(const UnsupportedCase& c, std::ostream* out) { *out << c.chip.name; }

class UnsupportedTest : public SetUpTest, public ::testing::WithParamInterface<UnsupportedCase> {};

TEST_P(UnsupportedTest, FailsAndReleasesEverything) {
    const Holdings before = Holdings::now();
    useChip(GetParam().chip);
    EXPECT_FALSE(init());
    EXPECT_EQ(debugLog.count("FMD: Unsupported device type.\r\n"), 1u);
    EXPECT_EQ(debugLog.count("FMD: Using 1bit ECC.\r\n"), GetParam().printsEccMode ? 1u : 0u)
        << debugLog.text();
    EXPECT_FALSE(board().chipEnableForced());
    EXPECT_EQ(Holdings::now(), before);
}

constexpr hw::ChipType kChip20Unknown{"20 DA", 0x20, 0xDA, 0x00, 2048, 5, 0x4000};

INSTANTIATE_TEST_SUITE_P(UnsupportedChips, UnsupportedTest,
                         ::testing::Values(UnsupportedCase{hw::kChipEcUnknown, false},
                                           UnsupportedCase{hw::kChip2cUnknown, true},
                                           UnsupportedCase{kChip20Unknown, true},
                                           UnsupportedCase{hw::kChipOtherMaker, false}),
                         [](const auto& info) {
                             std::string name = info.param.chip.name;
                             for (char& ch : name) ch = ch == ' ' ? '_' : ch;
                             return name;
                         });

struct FailureCase {
    const char* name;
    std::function<void()> arm;
    const char* message;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class SetUpFailureTest : public SetUpTest, public ::testing::WithParamInterface<FailureCase> {};

// The flash clock control starts with bit 2 clear here, so that the value the failure exit puts
// back is told from the set-up's own 0x05 and from a cleared bit 0.
TEST_P(SetUpFailureTest, ReportsAndLeavesNothingBehind) {
    setFlashClockControl(0x01);
    const Holdings before = Holdings::now();
    GetParam().arm();
    EXPECT_FALSE(init());
    EXPECT_EQ(debugLog.count(GetParam().message), 1u) << debugLog.text();
    EXPECT_EQ(board().flashClockControl(), 0x01u) << "as the set-up found it";
    EXPECT_EQ(nandContext.slcRegs, nullptr);
    EXPECT_EQ(nandContext.sysconRegs, nullptr);
    EXPECT_EQ(nandContext.gpioRegs, nullptr);
    EXPECT_EQ(nandContext.sysIntr, kNoSysIntr);
    EXPECT_EQ(Holdings::now(), before);

    ASSERT_TRUE(init()) << "a later set-up works";
    expectPageRoundTrip();
}

INSTANTIATE_TEST_SUITE_P(
    Failures, SetUpFailureTest,
    ::testing::Values(FailureCase{"syscon_mapping",
                                  [] { KernelFaults::failMapping(hw::kSysconBase); },
                                  "FMD: Failed to map registers\r\n"},
                      FailureCase{"slc_mapping", [] { KernelFaults::failMapping(hw::kSlcBase); },
                                  "FMD: Failed to map registers\r\n"},
                      FailureCase{"gpio_mapping", [] { KernelFaults::failMapping(hw::kGpioBase); },
                                  "FMD: Failed to map registers\r\n"},
                      FailureCase{"sysintr", [] { KernelFaults::failSysIntrRequest(); },
                                  "FMD: Error obtaining SYSINTR value!\r\n"},
                      FailureCase{"event", [] { KernelFaults::failUnnamedEvent(); },
                                  "FMD: Failed to create NAND handler event.\r\n"},
                      FailureCase{"interrupt", [] { KernelFaults::failInterruptInitialize(); },
                                  "FMD: Cannot initialize NAND interrupt\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SetUpTest, ClockQueryFailureOnlyPrints) {
    KernelFaults::failClockQuery();
    ASSERT_TRUE(init());
    EXPECT_EQ(debugLog.count("FMD: Error getting SLC base clock rate.\r\n"), 1u);
    EXPECT_EQ(board().slcWrites(hw::slc::kTiming).last, 0x31233113u);
    expectPageRoundTrip();
}

// Identification sleeps 50 times, polls kBusyPollLimit more times and then counts the chip as
// absent, without reading ID bytes from the busy chip: its read-ID command is the one cycle the
// checker objects to.
TEST_F(SetUpTest, NeverReadyChipIsGivenUp) {
    injectsFaults();
    const Holdings before = Holdings::now();
    useChip(hw::kChipEcDa, neverReadyPlan());
    EXPECT_FALSE(init());
    EXPECT_EQ(board().counters().statusPolls, 50u + 1u + nand::kBusyPollLimit);
    EXPECT_EQ(debugLog.count("FMD: Unsupported device type.\r\n"), 1u);
    EXPECT_FALSE(debugLog.contains("FMD: Using"));
    EXPECT_FALSE(board().chipEnableForced());
    EXPECT_EQ(Holdings::now(), before);
    EXPECT_EQ(board().violationCount(), 1u) << violationList();
    EXPECT_EQ(board().violationCount(hw::ViolationKind::WhileBusy), 1u);
}

// The n-th of the eight BCH table allocations fails: the codecs cannot run, so the chip is not
// used, and the tables that were allocated are released.
class CodecTablesTest : public SetUpTest, public ::testing::WithParamInterface<int> {};

TEST_P(CodecTablesTest, MissingTableFailsIdentification) {
    useChip(hw::kChip2cAa90);
    const Holdings before = Holdings::now();
    platform::LocalMemory::failAfter(GetParam());
    EXPECT_FALSE(init());
    platform::LocalMemory::allowAll();
    EXPECT_EQ(debugLog.count("Out of memory.\r\n"), 1u) << debugLog.text();
    EXPECT_EQ(debugLog.count("FMD: Using 4bit ECC.\r\n"), 1u);
    EXPECT_EQ(debugLog.count("FMD: Unsupported device type.\r\n"), 1u);
    EXPECT_EQ(Holdings::now(), before);

    ASSERT_TRUE(init()) << "the tables are built by the next set-up";
    expectPageRoundTrip();
}

INSTANTIATE_TEST_SUITE_P(EachTable, CodecTablesTest, ::testing::Range(0, 8));

TEST_F(SetUpTest, RepeatedSetUpHoldsOneSetOfResources) {
    useChip(hw::kChip2cAa90);
    ASSERT_TRUE(init());
    const Holdings once = Holdings::now();
    ASSERT_TRUE(init());
    ASSERT_TRUE(init());
    EXPECT_EQ(Holdings::now(), once);
    expectPageRoundTrip();
}

// The failure exit puts the flash clock control back as the set-up found it (here with bit 2
// clear, to tell it from the set-up's own 0x05), rather than switching the clock off.
TEST_F(SetUpTest, DeinitReleasesOnceAndIsIdempotent) {
    useChip(hw::kChip2cAa90);
    setFlashClockControl(0x01);
    const Holdings before = Holdings::now();
    ASSERT_TRUE(init());
    ASSERT_EQ(board().flashClockControl(), 5u);
    EXPECT_TRUE(FMD_Deinit(&nandContext));
    EXPECT_EQ(Holdings::now(), before);
    EXPECT_EQ(board().flashClockControl(), 0x01u) << "the value found before the set-up";
    EXPECT_FALSE(board().writeEnableDriven());
    EXPECT_EQ(nandContext.lock, nullptr);
    EXPECT_EQ(nandContext.intrEvent, nullptr);

    const auto accesses = board().counters().registerAccesses;
    EXPECT_TRUE(FMD_Deinit(&nandContext));
    EXPECT_EQ(board().counters().registerAccesses, accesses);
    EXPECT_EQ(Holdings::now(), before);
}

// The unload's release: everything host-side given back, no register written, the controller
// left running for the system's own flash driver.
TEST_F(SetUpTest, ReleaseForUnloadWritesNoRegister) {
    useChip(hw::kChip2cAa90);
    const Holdings before = Holdings::now();
    ASSERT_TRUE(init());
    const ULONG timing = board().slcRegister(hw::slc::kTiming);
    board().clearCounters();

    ReleaseFlashMediaDriver();

    EXPECT_EQ(board().counters().registerAccesses, 0u);
    EXPECT_EQ(KernelFaults::liveMappings(), before.mappings);
    EXPECT_EQ(KernelFaults::liveSysIntrs(), before.sysIntrs);
    // The free-page counters and their lock go too, which the baseline holds.
    EXPECT_LE(platform::openHandleCount(), before.handles);
    EXPECT_LE(platform::LocalMemory::liveBlocks(), before.blocks);
    EXPECT_EQ(nandContext.slcRegs, nullptr);
    EXPECT_EQ(nandContext.lock, nullptr);
    EXPECT_EQ(board().flashClockControl(), 5u);
    EXPECT_EQ(board().slcRegister(hw::slc::kTiming), timing);
    ASSERT_TRUE(init()) << "the next set-up finds the controller as it was";
    expectPageRoundTrip();
}

TEST_F(SetUpTest, GetInfoWithoutRecordFails) {
    ASSERT_TRUE(init());
    EXPECT_FALSE(FMD_GetInfo(nullptr));
}

}  // namespace

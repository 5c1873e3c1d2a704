// Shared set-up of the FMD operation tests: a fresh emulated board with FMD_Init run on it, and
// helpers to build data patterns and raw spare edits.
#pragma once

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "fmd/ecc/hamming.h"
#include "fmd/fmd.h"
#include "fmd/operations/fmd_state.h"
#include "support/board_fixture.h"
#include "support/same_bytes.h"
#include "support/sector_info.h"

namespace fmdtest {

using platform::hw::RawPage;

constexpr DWORD kBlocks = 2048;
constexpr DWORD kDeviceSectors = kBlocks * kSectorsPerBlock;
constexpr DWORD kLastBlock = kBlocks - 1;
constexpr DWORD kLastSector = kDeviceSectors - 1;

// Flag words as the file system above the driver writes them.
constexpr WORD kFlagsFree = 0xFFFF;
constexpr WORD kFlagsWriting = 0xFFFD;  // bit 1 cleared: SectorInfo written, data to follow
constexpr WORD kFlagsLive = 0xFFF9;     // bits 1 and 2 cleared: data complete
constexpr WORD kFlagsDirty = 0xFFF8;    // live, then bit 0 cleared: stale

// Spare offsets of the 1-bit layout.
constexpr std::size_t kSpare = kBytesPerSector;
constexpr std::size_t kSpareFlagsLow = kSpare + 6;
constexpr std::size_t kSpareLogical = kSpare + 2;
constexpr std::size_t kRecord = kSpare + 20;
constexpr std::size_t kCopy0FlagsLow = kRecord + 6;
constexpr std::size_t kCopy1FlagsLow = kRecord + 14;
constexpr std::size_t kBit0Copy = kRecord + 20;
constexpr std::size_t kBit2Copy = kRecord + 24;

using testsupport::makeInfo;
using testsupport::sameBytes;

// `sectors` sectors of reproducible data; the seed is printed with any failure of the caller.
inline std::vector<BYTE> patternData(std::uint32_t seed, DWORD sectors) {
    std::mt19937 generator(seed);
    std::vector<BYTE> data(sectors * kBytesPerSector);
    for (BYTE& byte : data) byte = static_cast<BYTE>(generator());
    return data;
}

// Bit flips that make one load of `page` return `data` with bit `bit` of byte `byte` inverted
// and the Hamming ECC inverted to match, so that the read succeeds with different data: a
// difference the ECC cannot mend. 1-bit mode only.
inline std::vector<platform::hw::ReadFlip> eccConsistentDataFlip(DWORD page, const BYTE* data,
                                                                 std::size_t byte, int bit,
                                                                 int reads) {
    std::size_t quarter = byte / 512;
    std::vector<BYTE> changed(data + quarter * 512, data + quarter * 512 + 512);
    changed[byte % 512] ^= static_cast<BYTE>(1 << bit);
    BYTE original[3];
    BYTE flipped[3];
    eccCalculate(data + quarter * 512, 512, original);
    eccCalculate(changed.data(), 512, flipped);
    std::vector<platform::hw::ReadFlip> flips{{page, byte, bit, reads}};
    for (int i = 0; i < 3; ++i) {
        for (int b = 0; b < 8; ++b) {
            if (((original[i] ^ flipped[i]) >> b) & 1) {
                flips.push_back({page, kSpare + 8 + 3 * quarter + i, b, reads});
            }
        }
    }
    return flips;
}

class FmdFixture : public testsupport::BoardFixture {
  protected:
    using BoardFixture::BoardFixture;

    void SetUp() override {
        BoardFixture::SetUp();
        lastFailedSector = kNoSector;
        ASSERT_NE(FMD_Init(nullptr, nullptr, nullptr), nullptr);
        board().clearCounters();
        debugLog.clear();
    }

    // One kind of fault at a time, replacing the plan.
    static void injectFlips(std::vector<platform::hw::ReadFlip> flips) {
        platform::hw::FaultPlan plan;
        plan.flips = std::move(flips);
        board().setFaults(plan);
    }
    static void injectStuckBit(platform::hw::StuckBit bit) {
        platform::hw::FaultPlan plan;
        plan.stuckBits = {bit};
        board().setFaults(plan);
    }
    static void injectProgramFailure(DWORD page) {
        platform::hw::FaultPlan plan;
        plan.programFailures = {{page}};
        board().setFaults(plan);
    }
    static void injectEraseFailure(DWORD block) {
        platform::hw::FaultPlan plan;
        plan.eraseFailures = {{block}};
        board().setFaults(plan);
    }
    static void injectNeverReady() {
        platform::hw::FaultPlan plan;
        plan.neverReady = true;
        board().setFaults(plan);
    }

    static platform::hw::Counters counters() { return board().counters(); }

    // A data read switches the sector cache off, so that later spare reads go to the chip.
    void switchCacheOff() {
        BYTE data[kBytesPerSector];
        ASSERT_TRUE(FMD_ReadSector(0, data, nullptr, 1));
        board().clearCounters();
        debugLog.clear();
    }

    // Writes a SectorInfo alone through the driver, so that its protection record is right.
    static void writeInfo(DWORD sector, SectorInfo info) {
        ASSERT_TRUE(FMD_WriteSector(sector, nullptr, &info, 1)) << "sector " << sector;
    }

    static void setRawBytes(DWORD page, std::size_t offset, std::initializer_list<BYTE> bytes) {
        RawPage raw = board().readPage(page);
        std::size_t at = offset;
        for (BYTE byte : bytes) raw[at++] = byte;
        board().writePage(page, raw);
    }
};

}  // namespace fmdtest

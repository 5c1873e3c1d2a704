// Speed of the FMD operations on the emulated board's in-memory chip (kChipEcDa, 1-bit ECC):
// a whole-chip scan of SectorInfo records (2048 blocks x 64 sectors, one spare-only request per
// sector, ascending) with the sector cache and with it switched off, and verified multi-sector
// writes. Host time measures the driver and the emulated bus together; the chip's page reads are
// reported beside it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "fmd/fmd.h"
#include "platform/board.h"
#include "platform/debug_log.h"

namespace {

using platform::hw::Board;

constexpr DWORD kBlocks = 2048;
constexpr DWORD kSectors = kBlocks * kSectorsPerBlock;
constexpr WORD kFlagsLive = 0xFFF9;

void initDriver() {
    if (FMD_Init(nullptr, nullptr, nullptr) == nullptr) std::abort();
    platform::DebugLog::clear();
}

// Every sector of the chip carries a live SectorInfo, written through the driver.
void fillChipWithRecords() {
    platform::DebugLog::listen();
    Board::instance().reset(platform::hw::kChipEcDa);
    initDriver();
    std::vector<SectorInfo> infos(kSectorsPerBlock);
    for (DWORD block = 0; block < kBlocks; ++block) {
        for (DWORD page = 0; page < kSectorsPerBlock; ++page) {
            DWORD sector = block * kSectorsPerBlock + page;
            infos[page] = SectorInfo{sector, 0xFF, 0xFF, kFlagsLive};
        }
        if (!FMD_WriteSector(block * kSectorsPerBlock, nullptr, infos.data(), kSectorsPerBlock)) {
            std::abort();
        }
    }
}

// The last sector's record, as fillChipWithRecords leaves it; another benchmark may have put in a
// fresh chip since.
bool chipHoldsRecords() {
    platform::hw::RawPage last = Board::instance().readPage(kSectors - 1);
    DWORD logical = 0;
    for (int i = 3; i >= 0; --i) logical = logical << 8 | last[kBytesPerSector + 2 + i];
    return logical == kSectors - 1;
}

void BM_ChipScan(benchmark::State& state) {
    if (!chipHoldsRecords()) fillChipWithRecords();
    bool cacheOn = state.range(0) != 0;
    std::size_t pageReads = 0;
    std::vector<BYTE> sector(kBytesPerSector);
    for (auto _ : state) {
        state.PauseTiming();
        initDriver();
        if (!cacheOn) FMD_ReadSector(0, sector.data(), nullptr, 1);  // a data read ends the cache
        Board::instance().clearCounters();
        state.ResumeTiming();
        SectorInfo info;
        for (DWORD s = 0; s < kSectors; ++s) {
            if (!FMD_ReadSector(s, nullptr, &info, 1)) std::abort();
        }
        benchmark::DoNotOptimize(info);
        state.PauseTiming();
        pageReads = Board::instance().counters().pagesRead;
        platform::DebugLog::clear();
        state.ResumeTiming();
    }
    state.counters["pageReads"] = static_cast<double>(pageReads);
    state.counters["requests/s"] = benchmark::Counter(
        static_cast<double>(kSectors), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ChipScan)->ArgName("cache")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Verified writes of `sectors` sectors with data and SectorInfo into a freshly erased block.
void BM_VerifiedWrite(benchmark::State& state) {
    platform::DebugLog::listen();
    Board::instance().reset(platform::hw::kChipEcDa);
    initDriver();
    DWORD sectors = static_cast<DWORD>(state.range(0));
    std::vector<BYTE> data(sectors * kBytesPerSector);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<BYTE>(i * 131 + 7);
    std::vector<SectorInfo> infos(sectors, SectorInfo{0xFFFFFFFF, 0xFF, 0xFF, kFlagsLive});
    DWORD block = 100;
    for (auto _ : state) {
        state.PauseTiming();
        block = block + 1 < kBlocks ? block + 1 : 100;
        FMD_EraseBlock(block);
        state.ResumeTiming();
        if (!FMD_WriteSector(block * kSectorsPerBlock, data.data(), infos.data(), sectors)) {
            std::abort();
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * sectors *
                            kBytesPerSector);
    platform::DebugLog::clear();
}
BENCHMARK(BM_VerifiedWrite)->ArgName("sectors")->Arg(1)->Arg(64)->Unit(benchmark::kMicrosecond);

}  // namespace

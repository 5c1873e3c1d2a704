// Host throughput of the controller layer on the emulated board's in-memory chip: page programs
// and page reads with software ECC and the SectorInfo record, in both ECC modes, with the
// register accesses one page costs (from the board's counters); and the picture area's whole
// capacity erased, written and read back the way the driver moves it, a block per call.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "fmd/fmd.h"
#include "fmd/controller/nand_controller.h"
#include "platform/board.h"
#include "platform/debug_log.h"

namespace {

namespace hw = platform::hw;

constexpr DWORD kFirstSector = 64 * 10;
constexpr DWORD kSectors = 64;

const hw::ChipType& chipFor(int eccBits) { return eccBits == 4 ? hw::kChip2cAa90 : hw::kChipEcDa; }

// A freshly identified chip whose benchmark block holds seeded random pages.
std::vector<BYTE> setUpChip(int eccBits) {
    platform::DebugLog::listen();
    hw::Board::instance().reset(chipFor(eccBits));
    FMD_Init(nullptr, nullptr, nullptr);
    std::mt19937 generator(7);
    std::vector<BYTE> data(kBytesPerSector * kSectors);
    for (BYTE& byte : data) byte = static_cast<BYTE>(generator());
    return data;
}

SectorInfo liveInfo(DWORD sector) {
    SectorInfo info{};
    info.dwReserved1 = sector;
    info.bOEMReserved = 0xFF;
    info.bBadBlock = 0xFF;
    info.wReserved2 = 0xFFFB;
    return info;
}

void reportPerPage(benchmark::State& state, std::size_t accessesBefore) {
    const auto pages = static_cast<double>(state.iterations());
    const auto accesses = hw::Board::instance().counters().registerAccesses - accessesBefore;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytesPerSector);
    state.counters["regs/page"] = static_cast<double>(accesses) / pages;
    FMD_Deinit(&nandContext);
    platform::DebugLog::stopListening();
}

// Programming ANDs bits into the page, so writing the same bytes again leaves them as they are;
// the block is erased only once, before the run.
void BM_ProgramPage(benchmark::State& state) {
    const int eccBits = static_cast<int>(state.range(0));
    const auto data = setUpChip(eccBits);
    NandEraseBlock(kFirstSector / 64);
    const auto accessesBefore = hw::Board::instance().counters().registerAccesses;
    DWORD page = 0;
    for (auto _ : state) {
        const DWORD sector = kFirstSector + page;
        const SectorInfo info = liveInfo(sector);
        if (!NandWriteSectors(sector, data.data() + page * kBytesPerSector, &info, 1)) {
            state.SkipWithError("program failed");
            break;
        }
        page = (page + 1) % kSectors;
    }
    reportPerPage(state, accessesBefore);
}

void BM_ReadPage(benchmark::State& state) {
    const int eccBits = static_cast<int>(state.range(0));
    const auto data = setUpChip(eccBits);
    for (DWORD page = 0; page < kSectors; ++page) {
        const SectorInfo info = liveInfo(kFirstSector + page);
        NandWriteSectors(kFirstSector + page, data.data() + page * kBytesPerSector, &info, 1);
    }
    std::vector<BYTE> buffer(kBytesPerSector);
    const auto accessesBefore = hw::Board::instance().counters().registerAccesses;
    DWORD page = 0;
    for (auto _ : state) {
        SectorInfo info{};
        if (!NandReadSectors(kFirstSector + page, buffer.data(), &info, 1)) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(buffer.data());
        page = (page + 1) % kSectors;
    }
    reportPerPage(state, accessesBefore);
}

// The 38 blocks of the picture area (2,432 pages, 4,980,736 data bytes), from block 17 as on a
// chip without bad blocks.
constexpr DWORD kAreaFirstBlock = 17;
constexpr DWORD kAreaBlocks = 38;

void BM_AreaWrittenAndReadBack(benchmark::State& state) {
    const int eccBits = static_cast<int>(state.range(0));
    setUpChip(eccBits);
    std::mt19937 generator(11);
    std::vector<BYTE> data(kBytesPerSector * kAreaBlocks * 64);
    for (BYTE& byte : data) byte = static_cast<BYTE>(generator());
    std::vector<SectorInfo> infos;
    for (DWORD sector = 0; sector < kAreaBlocks * 64; ++sector) {
        infos.push_back(liveInfo(kAreaFirstBlock * 64 + sector));
    }
    std::vector<BYTE> back(data.size());
    std::vector<SectorInfo> backInfos(infos.size());
    const auto accessesBefore = hw::Board::instance().counters().registerAccesses;
    for (auto _ : state) {
        for (DWORD block = 0; block < kAreaBlocks; ++block) {
            const DWORD first = block * 64;
            if (!NandEraseBlock(kAreaFirstBlock + block) ||
                !NandWriteSectors(kAreaFirstBlock * 64 + first, &data[first * kBytesPerSector],
                                  &infos[first], 64)) {
                state.SkipWithError("erase or program failed");
                break;
            }
        }
        for (DWORD block = 0; block < kAreaBlocks; ++block) {
            const DWORD first = block * 64;
            if (!NandReadSectors(kAreaFirstBlock * 64 + first, &back[first * kBytesPerSector],
                                 &backInfos[first], 64)) {
                state.SkipWithError("read failed");
                break;
            }
        }
        benchmark::DoNotOptimize(back.data());
    }
    if (back != data) state.SkipWithError("the area did not read back as written");
    const auto iterations = static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 *
                            static_cast<int64_t>(data.size()));
    state.counters["regs/pass"] =
        static_cast<double>(hw::Board::instance().counters().registerAccesses - accessesBefore) /
        iterations;
    FMD_Deinit(&nandContext);
    platform::DebugLog::stopListening();
}

BENCHMARK(BM_ProgramPage)->ArgName("eccBits")->Arg(1)->Arg(4);
BENCHMARK(BM_ReadPage)->ArgName("eccBits")->Arg(1)->Arg(4);
BENCHMARK(BM_AreaWrittenAndReadBack)
    ->ArgName("eccBits")
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond);

}  // namespace

// Register accesses through the driver kit's macros on the emulated board: single reads and
// writes, and whole page reads and programs the way the driver makes them (one access per byte).
#include <benchmark/benchmark.h>
#include <ceddk.h>
#include <windows.h>

#include "platform/board.h"

namespace {

namespace hw = platform::hw;

// The register constants are byte offsets, but the pointer steps in 4-byte ULONGs, so each access
// divides by 4: byte offset 8 is element 2. The caller unmaps with the same 0x3C length.
volatile ULONG* mapSlc() {
    PHYSICAL_ADDRESS address{};
    address.LowPart = hw::kSlcBase;
    return static_cast<volatile ULONG*>(MmMapIoSpace(address, 0x3C, FALSE));
}

volatile ULONG* mapGpio() {
    PHYSICAL_ADDRESS address{};
    address.LowPart = hw::kGpioBase;
    return static_cast<volatile ULONG*>(MmMapIoSpace(address, 0x13C, FALSE));
}

// Sends five address cycles: two zero column bytes, so the transfer starts at the page's first
// byte, then the row, low byte first. Row 0x12345 goes out as 00 00 45 23 01. The callers send it
// between the two command bytes of an operation.
void sendPageAddress(volatile ULONG* slc, std::size_t row) {
    const BYTE cycles[5] = {0, 0, static_cast<BYTE>(row), static_cast<BYTE>(row >> 8),
                            static_cast<BYTE>(row >> 16)};
    for (BYTE b : cycles) OUTREG32(slc + hw::slc::kAddress / 4, b);
}

void BM_RegisterWrite(benchmark::State& state) {
    // Starting from a freshly reset board keeps the result independent of the benchmarks run
    // before.
    hw::Board::instance().reset(hw::kChipEcDa);
    volatile ULONG* slc = mapSlc();
    ULONG value = 0;
    for (auto _ : state) OUTREG32(slc + hw::slc::kTiming / 4, ++value);
    state.SetItemsProcessed(state.iterations());
    MmUnmapIoSpace(const_cast<ULONG*>(slc), 0x3C);
}
BENCHMARK(BM_RegisterWrite);

void BM_RegisterRead(benchmark::State& state) {
    hw::Board::instance().reset(hw::kChipEcDa);
    volatile ULONG* slc = mapSlc();
    for (auto _ : state) benchmark::DoNotOptimize(INREG32(slc + hw::slc::kStatus / 4));
    state.SetItemsProcessed(state.iterations());
    MmUnmapIoSpace(const_cast<ULONG*>(slc), 0x3C);
}
BENCHMARK(BM_RegisterRead);

void BM_PageReadThroughTheBus(benchmark::State& state) {
    auto& board = hw::Board::instance();
    board.reset(hw::kChipEcDa);
    volatile ULONG* slc = mapSlc();
    BYTE page[hw::kRawPageBytes];
    std::size_t row = 0;
    for (auto _ : state) {
        // Chip enable is forced from the first command to the last data byte, so the whole
        // sequence is one operation; it is released before the next page.
        SETREG32(slc + hw::slc::kConfig / 4, hw::slc::kConfigForceChipEnable);
        OUTREG32(slc + hw::slc::kCommand / 4, 0x00);
        // The row wraps after 4096 pages, so row 4096 reads page 0 again.
        sendPageAddress(slc, row++ % 4096);
        OUTREG32(slc + hw::slc::kCommand / 4, 0x30);
        benchmark::DoNotOptimize(INREG32(slc + hw::slc::kStatus / 4));
        for (auto& b : page) b = static_cast<BYTE>(INREG32(slc + hw::slc::kData / 4));
        CLRREG32(slc + hw::slc::kConfig / 4, hw::slc::kConfigForceChipEnable);
        benchmark::DoNotOptimize(page);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * hw::kRawPageBytes));
    // Besides the config changes, a pass makes two command writes, five address writes, one status
    // read and one data read per raw byte.
    state.counters["accesses/page"] = static_cast<double>(board.counters().registerAccesses) /
                                      static_cast<double>(state.iterations());
    MmUnmapIoSpace(const_cast<ULONG*>(slc), 0x3C);
}
BENCHMARK(BM_PageReadThroughTheBus);

void BM_PageProgramThroughTheBus(benchmark::State& state) {
    auto& board = hw::Board::instance();
    board.reset(hw::kChipEcDa);
    volatile ULONG* slc = mapSlc();
    volatile ULONG* gpio = mapGpio();
    // Raised before the first program and lowered after the loop, while the GPIO mapping still
    // exists.
    OUTREG32(gpio + hw::gpio::kOutputSet / 4, hw::kChipEcDa.writeEnableMask);
    std::size_t row = 0;
    for (auto _ : state) {
        SETREG32(slc + hw::slc::kConfig / 4, hw::slc::kConfigForceChipEnable);
        OUTREG32(slc + hw::slc::kCommand / 4, 0x80);
        // Nothing is erased when the row wraps. A page then gets the same bytes again, and since
        // programming only clears bits, its contents stay the same.
        sendPageAddress(slc, row++ % hw::kChipEcDa.pages());
        for (std::size_t i = 0; i < hw::kRawPageBytes; ++i) {
            // The pattern repeats every 256 bytes: byte 257 is 1.
            OUTREG32(slc + hw::slc::kData / 4, static_cast<BYTE>(i));
        }
        // 0x10 starts programming the bytes loaded since 0x80, so it has to follow the last data
        // write.
        OUTREG32(slc + hw::slc::kCommand / 4, 0x10);
        benchmark::DoNotOptimize(INREG32(slc + hw::slc::kStatus / 4));
        CLRREG32(slc + hw::slc::kConfig / 4, hw::slc::kConfigForceChipEnable);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * hw::kRawPageBytes));
    OUTREG32(gpio + hw::gpio::kOutputClear / 4, hw::kChipEcDa.writeEnableMask);
    MmUnmapIoSpace(const_cast<ULONG*>(slc), 0x3C);
    MmUnmapIoSpace(const_cast<ULONG*>(gpio), 0x13C);
}
BENCHMARK(BM_PageProgramThroughTheBus);

}  // namespace

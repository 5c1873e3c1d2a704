// The flash driver's reading of one page: the raw bytes of a page (data, spare record, ECC) as
// the chip holds them, then the block status check and a sector read with and without data,
// which run the spare record checks and the ECC correction of the chip's ECC mode. The first
// input byte chooses the mode (bit 0: a 1-bit Hamming chip or a 4-bit BCH chip) and the page
// (bit 1: page 0 or page 1 of the block, both of which the status check reads); the rest is the
// page, filled up with 0xFF. The board's protocol checker must see no fault of the driver.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fmd/fmd.h"
#include "platform/board.h"
#include "platform/debug_log.h"

namespace {

namespace hw = platform::hw;

constexpr DWORD kBlock = 100;
constexpr DWORD kFirstSector = kBlock * kSectorsPerBlock;

void failOnViolations(hw::Board& board) {
    board.expectIdle();
    if (board.violationCount() == 0) return;
    for (const auto& violation : board.violations())
        std::fprintf(stderr, "%s: %s\n", hw::toString(violation.kind),
                     violation.description.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const platform::DebugCapture debugOutput;  // kept in memory, not printed
    if (size == 0) return 0;
    platform::DebugLog::clear();
    const bool fourBit = (data[0] & 1) != 0;
    const DWORD page = kFirstSector + ((data[0] >> 1) & 1);

    auto& board = hw::Board::instance();
    board.reset(fourBit ? hw::kChip2cAa90 : hw::kChipEcDa);
    if (FMD_Init(nullptr, nullptr, nullptr) == nullptr) std::abort();

    hw::RawPage raw;
    raw.fill(0xFF);
    std::copy_n(data + 1, std::min(size - 1, raw.size()), raw.begin());
    board.writePage(page, raw);

    FMD_GetBlockStatus(kBlock);
    BYTE sector[kBytesPerSector];
    SectorInfo info{};
    FMD_ReadSector(page, sector, &info, 1);
    FMD_ReadSector(page, nullptr, &info, 1);
    failOnViolations(board);
    return 0;
}

// One of the device's workloads, run COUNT times, to be measured by the instructions it executes
// (count_instructions.sh runs it under qemu-arm for that; qemu's own timing says nothing about
// the ARM926). The workloads are the table codecs on the sizes the driver gives them, and one
// page program and one page read through the driver's controller layer on the board model.
//
// The driver's result of every run, and after the runs the bytes they left (a decode gives the
// original bytes back, a read gives what was programmed), are checked, and a wrong one exits with
// status 1, so the figures are never those of code that went wrong. Set-up happens before the first
// run, so that the difference between two counts is the workloads' alone. A decode run first
// restores the damaged codeword (a copy of its bytes), as the codecs' benchmarks do. After the runs
// it prints the board's register accesses and status polls, which on the device are bus cycles
// rather than instructions, and the address range of each loaded object's code, by which the counts
// are split between the driver (linked into this program), the platform and the C and C++ runtime.
//
// Usage: cpu_workload WORKLOAD COUNT   (cpu_workload --list names the workloads)
#include <link.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "fmd/controller/nand_controller.h"
#include "fmd/ecc/bch.h"
#include "fmd/ecc/hamming.h"
#include "fmd/fmd.h"
#include "platform/board.h"
#include "platform/debug_log.h"

namespace {

namespace hw = platform::hw;

constexpr int kQuarterBytes = 512;
constexpr int kBch13ParityBytes = 7;
constexpr int kBch8ParityBytes = 4;
constexpr int kRecordBytes = 12;  // the spare record's message that bch8 protects
constexpr DWORD kPageSector = 64 * 20;

std::vector<BYTE> randomBytes(std::size_t count) {
    std::mt19937 random(0xA926);
    std::vector<BYTE> bytes(count);
    for (BYTE& byte : bytes) byte = static_cast<BYTE>(random());
    return bytes;
}

void flipBit(BYTE* bytes, int bit) { bytes[bit / 8] ^= static_cast<BYTE>(0x80 >> (bit % 8)); }

// The four data bits a decode with four errors corrects, spread over the quarter.
constexpr std::array<int, 4> kFlippedBits = {3, 1001, 2222, 4090};

// A prepared workload: `run` does it once and answers the driver's own result; `check` then
// tells whether the bytes the last run left are right. Checking after the runs keeps the
// comparison out of the counted instructions.
struct Run {
    std::function<bool()> run;
    std::function<bool()> check;
};

struct Workload {
    const char* name;
    const char* what;
    std::function<Run()> prepare;
};

Run failed() {
    return {[] { return false; }, [] { return false; }};
}

// One quarter of random bytes, the bytes a run works on, and the code the codec computed for
// the quarter before the runs.
struct Quarter {
    std::vector<BYTE> original = randomBytes(kQuarterBytes);
    std::array<BYTE, kQuarterBytes> data{};
    std::array<BYTE, kBch13ParityBytes> code{};
    std::array<BYTE, kBch13ParityBytes> result{};
    bool originalBack() const {
        return std::memcmp(data.data(), original.data(), kQuarterBytes) == 0;
    }
};
Quarter quarter;

Run hammingCalculate() {
    std::memcpy(quarter.data.data(), quarter.original.data(), kQuarterBytes);
    eccCalculate(quarter.original.data(), kQuarterBytes, quarter.code.data());
    return {[] {
                eccCalculate(quarter.data.data(), kQuarterBytes, quarter.result.data());
                return true;
            },
            [] { return quarter.result == quarter.code; }};
}

// The quarter with bit 1234 wrong, restored before each run, checked and corrected.
Run hammingCorrect() {
    eccCalculate(quarter.original.data(), kQuarterBytes, quarter.code.data());
    return {[] {
                std::memcpy(quarter.data.data(), quarter.original.data(), kQuarterBytes);
                flipBit(quarter.data.data(), 1234);
                std::array<BYTE, 3> readEcc = {quarter.code[0], quarter.code[1], quarter.code[2]};
                std::array<BYTE, 3> calcEcc{};
                eccCalculate(quarter.data.data(), kQuarterBytes, calcEcc.data());
                return eccCorrectBlock(quarter.data.data(), readEcc.data(), calcEcc.data()) ==
                       kEccDataBitCorrected;
            },
            [] { return quarter.originalBack(); }};
}

Run bch13Encoding() {
    bch13Init();
    std::memcpy(quarter.data.data(), quarter.original.data(), kQuarterBytes);
    bch13EncodeWith(Bch13Encoder::Table, quarter.original.data(), quarter.code.data());
    return {[] {
                bch13EncodeWith(Bch13Encoder::Table, quarter.data.data(), quarter.result.data());
                return true;
            },
            [] { return quarter.result == quarter.code; }};
}

// The quarter with `flips` data bits wrong, restored before each run, checked and corrected.
Run bch13Decoding(int flips) {
    bch13Init();
    bch13EncodeWith(Bch13Encoder::Table, quarter.original.data(), quarter.code.data());
    return {[flips] {
                std::memcpy(quarter.data.data(), quarter.original.data(), kQuarterBytes);
                for (int i = 0; i < flips; ++i) flipBit(quarter.data.data(), kFlippedBits[i]);
                quarter.result = quarter.code;
                int errors = -1;
                return bch13Decode(quarter.data.data(), quarter.result.data(), &errors) == 1 &&
                       errors == flips;
            },
            [] { return quarter.originalBack(); }};
}

// The spare record bch8 protects, and its parity.
struct Record {
    std::vector<BYTE> original = randomBytes(kRecordBytes);
    std::array<BYTE, kRecordBytes> data{};
    std::array<BYTE, kBch8ParityBytes> code{};
    std::array<BYTE, kBch8ParityBytes> result{};
};
Record record;

Run bch8Encoding() {
    bch8Init();
    std::memcpy(record.data.data(), record.original.data(), kRecordBytes);
    bch8Encode(record.original.data(), 8 * kRecordBytes, record.code.data());
    return {[] {
                bch8Encode(record.data.data(), 8 * kRecordBytes, record.result.data());
                return true;
            },
            [] { return record.result == record.code; }};
}

// The record with four bits wrong, restored before each run, checked and corrected.
Run bch8Decoding() {
    bch8Init();
    bch8Encode(record.original.data(), 8 * kRecordBytes, record.code.data());
    return {
        [] {
            std::memcpy(record.data.data(), record.original.data(), kRecordBytes);
            for (int bit : {5, 30, 61, 90}) flipBit(record.data.data(), bit);
            record.result = record.code;
            int errors = -1;
            return bch8Decode(record.data.data(), 8 * kRecordBytes, record.result.data(),
                              &errors) == 1 &&
                   errors == 4;
        },
        [] { return std::memcmp(record.data.data(), record.original.data(), kRecordBytes) == 0; }};
}

SectorInfo liveInfo(DWORD sector) {
    SectorInfo info{};
    info.dwReserved1 = sector;
    info.bOEMReserved = 0xFF;
    info.bBadBlock = 0xFF;
    info.wReserved2 = 0xFFFB;
    return info;
}

// The chip of the given ECC mode, identified by the driver, with the page's block erased.
bool setUpBoard(int eccBits) {
    platform::DebugLog::listen();
    hw::Board::instance().reset(eccBits == 4 ? hw::kChip2cAa90 : hw::kChipEcDa);
    return FMD_Init(nullptr, nullptr, nullptr) != nullptr &&
           nandContext.eccBits == static_cast<DWORD>(eccBits) && NandEraseBlock(kPageSector / 64);
}

// A page of random bytes, and the buffer a read fills.
struct Page {
    std::vector<BYTE> data = randomBytes(kBytesPerSector);
    std::vector<BYTE> read = std::vector<BYTE>(kBytesPerSector);
    SectorInfo info = liveInfo(kPageSector);
    SectorInfo readInfo{};
};
Page page;

// Programming ANDs bits into the page, so the same bytes programmed again leave it as it was.
Run pageProgram(int eccBits) {
    if (!setUpBoard(eccBits)) return failed();
    return {[] { return NandWriteSectors(kPageSector, page.data.data(), &page.info, 1) != FALSE; },
            [] {
                const hw::RawPage stored = hw::Board::instance().readPage(kPageSector);
                return std::memcmp(stored.data(), page.data.data(), kBytesPerSector) == 0;
            }};
}

Run pageRead(int eccBits) {
    if (!setUpBoard(eccBits) || !NandWriteSectors(kPageSector, page.data.data(), &page.info, 1))
        return failed();
    return {
        [] { return NandReadSectors(kPageSector, page.read.data(), &page.readInfo, 1) != FALSE; },
        [] { return page.read == page.data && page.readInfo.dwReserved1 == kPageSector; }};
}

const Workload kWorkloads[] = {
    {"hamming-calculate", "Hamming ECC of a 512-byte quarter", hammingCalculate},
    {"hamming-correct", "Hamming check of a quarter with one data bit wrong, corrected",
     hammingCorrect},
    {"bch13-encode", "bch13 parity of a quarter (byte tables)", bch13Encoding},
    {"bch13-decode-clean", "bch13 check of a clean quarter", [] { return bch13Decoding(0); }},
    {"bch13-decode-1", "bch13 correction of one bit in a quarter", [] { return bch13Decoding(1); }},
    {"bch13-decode-4", "bch13 correction of four bits in a quarter",
     [] { return bch13Decoding(4); }},
    {"bch8-encode", "bch8 parity of the 12-byte spare record", bch8Encoding},
    {"bch8-decode-4", "bch8 correction of four bits in the record", bch8Decoding},
    {"program-page-1bit", "one 2048-byte page with its spare record, Hamming ECC",
     [] { return pageProgram(1); }},
    {"program-page-4bit", "one 2048-byte page with its spare record, BCH ECC",
     [] { return pageProgram(4); }},
    {"read-page-1bit", "one page and its record read and checked, Hamming ECC",
     [] { return pageRead(1); }},
    {"read-page-4bit", "one page and its record read and checked, BCH ECC",
     [] { return pageRead(4); }},
};

// "code START END OBJECT" for each executable segment of each loaded object; the program itself
// is named by its path.
int printCodeRange(dl_phdr_info* info, std::size_t, void*) {
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD || (segment.p_flags & PF_X) == 0) continue;
        const auto start = static_cast<unsigned long>(info->dlpi_addr + segment.p_vaddr);
        const auto end = static_cast<unsigned long>(start + segment.p_memsz);
        const char* name = info->dlpi_name[0] != '\0' ? info->dlpi_name : "(program)";
        std::printf("code 0x%lx 0x%lx %s\n", start, end, name);
    }
    return 0;
}

int usage() {
    std::fprintf(stderr, "usage: cpu_workload WORKLOAD COUNT   (cpu_workload --list)\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--list") {
        for (const Workload& workload : kWorkloads)
            std::printf("%-20s %s\n", workload.name, workload.what);
        return 0;
    }
    if (argc != 3) return usage();
    char* end = nullptr;
    const long count = std::strtol(argv[2], &end, 10);
    if (*end != '\0' || count < 1 || count > 1000000) return usage();
    for (const Workload& workload : kWorkloads) {
        if (workload.name != std::string(argv[1])) continue;
        const Run prepared = workload.prepare();
        const hw::Counters before = hw::Board::instance().counters();
        for (long i = 0; i < count; ++i) {
            if (!prepared.run()) {
                std::fprintf(stderr, "cpu_workload: %s failed in run %ld\n", workload.name, i + 1);
                return 1;
            }
        }
        const hw::Counters after = hw::Board::instance().counters();
        if (!prepared.check()) {
            std::fprintf(stderr, "cpu_workload: %s left wrong bytes\n", workload.name);
            return 1;
        }
        std::printf("%s x %ld: %zu register accesses, %zu status polls\n", workload.name, count,
                    after.registerAccesses - before.registerAccesses,
                    after.statusPolls - before.statusPolls);
        dl_iterate_phdr(printCodeRange, nullptr);
        return 0;
    }
    std::fprintf(stderr, "cpu_workload: no workload named %s\n", argv[1]);
    return usage();
}

// Drives the emulated board by hand, the way a driver would: maps the three register windows and
// sends command, address and data cycles through the register macros. Whole operations
// (readId, readPage, program, erase) follow the chip's protocol exactly, so a test that uses only
// them must leave the protocol checker with nothing to report.
#pragma once

#include <ceddk.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <vector>

#include "platform/board.h"

namespace test {

namespace hw = platform::hw;

// Wraps the three register windows in four layers, each built on the one below: accessors that
// turn a byte offset into a register pointer, single bus cycles, polling, and whole operations. An
// operation selects the chip, sends its commands and address, waits for ready, moves data or
// status, and deselects. The object keeps nothing but the mapped pointers. The write-enable mask
// and the number of address cycles are read from the board at each call, so they follow the chip
// the board currently has.
class SlcBus {
  public:
    SlcBus() {
        slc_ = map(hw::kSlcBase, 0x3C);
        syscon_ = map(hw::kSysconBase, 0xF0);
        gpio_ = map(hw::kGpioBase, 0x13C);
    }
    ~SlcBus() {
        // The sizes must match those mapped in the constructor. The cast drops volatile, which the
        // unmap call's plain pointer parameter does not accept.
        MmUnmapIoSpace(const_cast<ULONG*>(slc_), 0x3C);
        MmUnmapIoSpace(const_cast<ULONG*>(syscon_), 0xF0);
        MmUnmapIoSpace(const_cast<ULONG*>(gpio_), 0x13C);
    }
    // A copy would unmap the same three windows a second time.
    SlcBus(const SlcBus&) = delete;
    SlcBus& operator=(const SlcBus&) = delete;

    // Offsets are in bytes while the pointer steps in 4-byte registers, so offset 0x10 is element
    // 4.
    volatile ULONG* slc(ULONG offset) const { return slc_ + offset / 4; }
    volatile ULONG* syscon(ULONG offset) const { return syscon_ + offset / 4; }
    volatile ULONG* gpio(ULONG offset) const { return gpio_ + offset / 4; }

    // Single cycles.
    void chipEnable(bool on) const {
        if (on) {
            // Read-modify-write, so the other bits of the configuration register keep their
            // values.
            SETREG32(slc(hw::slc::kConfig), hw::slc::kConfigForceChipEnable);
        } else {
            CLRREG32(slc(hw::slc::kConfig), hw::slc::kConfigForceChipEnable);
        }
    }
    void writeEnable(bool on) const {
        const ULONG mask = hw::Board::instance().chip().writeEnableMask;
        OUTREG32(gpio(on ? hw::gpio::kOutputSet : hw::gpio::kOutputClear), mask);
    }
    void command(BYTE code) const { OUTREG32(slc(hw::slc::kCommand), code); }
    void address(std::initializer_list<BYTE> cycles) const {
        for (BYTE b : cycles) OUTREG32(slc(hw::slc::kAddress), b);
    }
    // Column in two cycles, then the row in the chip's two or three.
    void pageAddress(std::size_t column, std::size_t row) const {
        // Low byte first: column 528 (0x210) goes out as 0x10, 0x02 and row 199 as 0xC7, 0x00. A
        // chip with four address cycles never gets the last entry, so its rows must fit in 16
        // bits.
        const BYTE cycles[5] = {static_cast<BYTE>(column), static_cast<BYTE>(column >> 8),
                                static_cast<BYTE>(row), static_cast<BYTE>(row >> 8),
                                static_cast<BYTE>(row >> 16)};
        const int count = hw::Board::instance().chip().addressCycles;
        for (int i = 0; i < count; ++i) OUTREG32(slc(hw::slc::kAddress), cycles[i]);
    }
    void blockAddress(std::size_t block) const {
        const std::size_t row = block * hw::kPagesPerBlock;
        // An erase takes the row alone, so the two column cycles are left out. With 64 pages to a
        // block, block 3 is row 192, sent as 0xC0 and then 0x00.
        const int count = hw::Board::instance().chip().addressCycles - 2;
        for (int i = 0; i < count; ++i) OUTREG32(slc(hw::slc::kAddress), (row >> (8 * i)) & 0xFF);
    }
    BYTE readByte() const { return static_cast<BYTE>(INREG32(slc(hw::slc::kData))); }
    std::vector<BYTE> readBytes(std::size_t count) const {
        std::vector<BYTE> bytes(count);
        for (auto& b : bytes) b = readByte();
        return bytes;
    }
    void writeBytes(const std::vector<BYTE>& bytes) const {
        for (BYTE b : bytes) OUTREG32(slc(hw::slc::kData), b);
    }
    bool ready() const { return (INREG32(slc(hw::slc::kStatus)) & hw::slc::kStatusReady) != 0; }
    // Polls up to `limit` times; true once ready.
    bool waitReady(int limit = 1000) const {
        // The limit counts status reads, not time; with a limit of 0 the register is not read and
        // the result is false.
        for (int i = 0; i < limit; ++i) {
            if (ready()) return true;
        }
        return false;
    }

    // Whole operations.
    std::array<BYTE, 3> readId() const {
        chipEnable(true);
        command(0x90);
        address({0x00});
        waitReady();
        // Braced initialisers are evaluated left to right, so the three reads land in the order
        // the chip sends them.
        std::array<BYTE, 3> id{readByte(), readByte(), readByte()};
        chipEnable(false);
        return id;
    }
    std::vector<BYTE> readPage(std::size_t row, std::size_t column = 0,
                               std::size_t count = hw::kRawPageBytes) const {
        chipEnable(true);
        command(0x00);
        pageAddress(column, row);
        // The second command follows the address and starts the read; the data is fetched only
        // after the wait.
        command(0x30);
        waitReady();
        auto bytes = readBytes(count);
        chipEnable(false);
        return bytes;
    }
    // Programs and returns the status byte.
    BYTE program(std::size_t row, const std::vector<BYTE>& bytes, std::size_t column = 0) const {
        writeEnable(true);
        chipEnable(true);
        command(0x00);
        command(0x80);
        pageAddress(column, row);
        writeBytes(bytes);
        command(0x10);
        waitReady();
        // Status is taken while the chip is still selected, since readStatus sends a command cycle
        // of its own and does not touch chip enable.
        const BYTE status = readStatus();
        chipEnable(false);
        writeEnable(false);
        return status;
    }
    BYTE erase(std::size_t block) const {
        writeEnable(true);
        chipEnable(true);
        command(0x60);
        blockAddress(block);
        command(0xD0);
        waitReady();
        const BYTE status = readStatus();
        chipEnable(false);
        writeEnable(false);
        return status;
    }
    BYTE readStatus() const {
        command(0x70);
        return readByte();
    }

  private:
    static volatile ULONG* map(ULONG base, ULONG size) {
        PHYSICAL_ADDRESS address{};
        address.LowPart = base;
        auto* window = static_cast<volatile ULONG*>(MmMapIoSpace(address, size, FALSE));
        // An ASSERT cannot be used in a function that returns a value, so a failed mapping is
        // recorded with EXPECT.
        EXPECT_NE(nullptr, window) << "window 0x" << std::hex << base;
        return window;
    }

    volatile ULONG* slc_;
    volatile ULONG* syscon_;
    volatile ULONG* gpio_;
};

// A page of `size` bytes following a simple pattern, distinct per `seed`.
inline std::vector<BYTE> pattern(std::size_t size, unsigned seed) {
    std::vector<BYTE> bytes(size);
    // Seed 1 gives 14, 21, 28 and so on, cut to a byte, so the pattern repeats after 256 bytes.
    // Seeds that differ by a multiple of 256 give the same page.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<BYTE>(i * 7 + seed * 13 + 1);
    return bytes;
}

}  // namespace test

// The controller layer on the emulated board: SetUp puts in a fresh chip of the fixture's type and
// runs FMD_Init, TearDown releases the set-up again, so every test starts from a device that has
// just been identified and leaves nothing mapped. Helpers read raw pages from the chip model and
// make seeded page contents.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "fmd/controller/nand_controller.h"
#include "fmd/fmd.h"
#include "sector_info_support.h"
#include "support/board_fixture.h"

class ControllerFixture : public testsupport::BoardFixture {
  protected:
    using BoardFixture::BoardFixture;

    void SetUp() override {
        BoardFixture::SetUp();
        ASSERT_NE(FMD_Init(nullptr, nullptr, nullptr), nullptr) << debugLog.text();
        board().clearCounters();
        debugLog.clear();
    }

    void TearDown() override {
        FMD_Deinit(&nandContext);
        BoardFixture::TearDown();
    }

    // Takes the driver's lock by its name without waiting; gives it back when it was free.
    static bool namedLockIsFree() {
        HANDLE lock = CreateEventW(nullptr, FALSE, FALSE, kNandLockName);
        const bool free = WaitForSingleObject(lock, 0) == WAIT_OBJECT_0;
        if (free) EventModify(lock, EVENT_SET);
        CloseHandle(lock);
        return free;
    }

    static void expectOperationOver() {
        EXPECT_FALSE(board().chipEnableForced());
        EXPECT_FALSE(board().writeEnableDriven());
        EXPECT_TRUE(namedLockIsFree());
    }

    static std::vector<BYTE> randomBytes(std::size_t count, unsigned seed) {
        std::printf("[   seed   ] %u\n", seed);
        std::mt19937 generator(seed);
        std::vector<BYTE> bytes(count);
        for (BYTE& byte : bytes) byte = static_cast<BYTE>(generator());
        return bytes;
    }

    static std::vector<BYTE> dataOf(DWORD sector) {
        const auto page = board().readPage(sector);
        return {page.begin(), page.begin() + kBytesPerSector};
    }

    static std::vector<BYTE> spareOf(DWORD sector) {
        const auto page = board().readPage(sector);
        return {page.begin() + kBytesPerSector, page.end()};
    }

    static platform::hw::ReadFlip flip(DWORD sector, std::size_t byte, int bit,
                                       int reads = platform::hw::kForever) {
        return {sector, byte, bit, reads};
    }

    // The lines of `text` printed by this layer ("FMD: ..."), in order.
    static std::string fmdLines(const std::string& text) {
        std::string lines;
        for (std::size_t start = 0; start < text.size();) {
            std::size_t end = text.find("\r\n", start);
            end = end == std::string::npos ? text.size() : end + 2;
            if (text.compare(start, 5, "FMD: ") == 0) lines += text.substr(start, end - start);
            start = end;
        }
        return lines;
    }

    static constexpr std::size_t kSpare = kBytesPerSector;  // raw offset of spare byte 0
};

// Fault plans of one kind.
inline platform::hw::FaultPlan flipsPlan(std::vector<platform::hw::ReadFlip> flips) {
    platform::hw::FaultPlan plan;
    plan.flips = std::move(flips);
    return plan;
}

inline platform::hw::FaultPlan programFailurePlan(std::size_t page) {
    platform::hw::FaultPlan plan;
    plan.programFailures.push_back({page, 0});
    return plan;
}

inline platform::hw::FaultPlan eraseFailurePlan(std::size_t block) {
    platform::hw::FaultPlan plan;
    plan.eraseFailures.push_back({block, 0});
    return plan;
}

inline platform::hw::FaultPlan busyPlan(int polls) {
    platform::hw::FaultPlan plan;
    plan.busyPolls = polls;
    return plan;
}

inline platform::hw::FaultPlan neverReadyPlan() {
    platform::hw::FaultPlan plan;
    plan.neverReady = true;
    return plan;
}

// The two ECC modes, each with a chip that selects it.
struct EccMode {
    const char* name;
    platform::hw::ChipType chip;
    DWORD eccBits;
};
inline void PrintTo(const EccMode& mode, std::ostream* out) { *out << mode.name; }

inline const EccMode kHammingMode{"hamming", platform::hw::kChipEcDa, 1};
inline const EccMode kBchMode{"bch", platform::hw::kChip2cAa90, 4};

// A controller test run in both ECC modes.
class BothModes : public ControllerFixture, public ::testing::WithParamInterface<EccMode> {
  protected:
    BothModes() : ControllerFixture(GetParam().chip) {}
    static bool fourBit() { return GetParam().eccBits == 4; }
};

inline std::string modeName(const ::testing::TestParamInfo<EccMode>& info) {
    return info.param.name;
}

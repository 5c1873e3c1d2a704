// A fixture for tests that drive the emulated board: SetUp puts in a fresh in-memory chip of the
// type the test chose (kChipEcDa unless the fixture is constructed with another) and starts
// keeping the debug output; TearDown checks that the driver left the chip idle and that neither
// the protocol checker nor the bus saw a fault. A test that injects faults on purpose says so
// with injectsFaults(), and the fault checks are then its own business.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "platform/board.h"
#include "platform/debug_log.h"
#include "platform/io_space.h"

namespace testsupport {

class BoardFixture : public ::testing::Test {
  protected:
    explicit BoardFixture(const platform::hw::ChipType& chip = platform::hw::kChipEcDa)
        : chip_(chip) {}

    void SetUp() override {
        board().reset(chip_);
        debugLog.clear();
    }

    void TearDown() override {
        board().expectIdle();
        if (injectsFaults_) return;
        EXPECT_EQ(board().violationCount(), 0u) << violationList();
        EXPECT_EQ(platform::busFaultCount(), 0u) << busFaultList();
    }

    static platform::hw::Board& board() { return platform::hw::Board::instance(); }

    // Puts in a fresh chip of another type, or the same with a fault plan, in mid-test.
    void useChip(const platform::hw::ChipType& chip, platform::hw::FaultPlan plan = {}) {
        chip_ = chip;
        board().reset(chip, std::move(plan));
    }

    // The test provokes violations or bus faults on purpose.
    void injectsFaults() { injectsFaults_ = true; }

    static std::string violationList() {
        std::ostringstream out;
        for (const auto& violation : board().violations()) {
            out << platform::hw::toString(violation.kind) << ": " << violation.description << '\n';
        }
        return out.str();
    }

    static std::string busFaultList() {
        std::ostringstream out;
        for (const auto& fault : platform::busFaults()) out << fault << '\n';
        return out.str();
    }

    platform::DebugCapture debugLog;

  private:
    platform::hw::ChipType chip_;
    bool injectsFaults_ = false;
};

}  // namespace testsupport

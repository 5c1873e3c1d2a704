/*
 * Checks that the tick count covers at least a sleep's length and does not step backwards.
 */
#include <gtest/gtest.h>
#include <windows.h>

namespace {

TEST(Time, TickCountAdvancesAtLeastAsFarAsASleep) {
    const DWORD before = GetTickCount();
    Sleep(25);
    const DWORD after = GetTickCount();
    EXPECT_GE(after - before, 25u);
    Sleep(0);
    EXPECT_GE(GetTickCount(), after) << "ticks never go back";
}

}  // namespace

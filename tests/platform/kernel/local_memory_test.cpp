/*
 * Checks that LocalAlloc zero-fills, that LocalFree gives blocks back, and that the failure
 * switches refuse the intended allocations. Block counts are compared with a starting value.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/local_memory.h"
#include "support/same_bytes.h"

namespace {

class LocalMemoryTest : public testing::Test {
  protected:
    // The switches outlast a test, so they are reset here even when an assertion has ended the
    // test early.
    void TearDown() override { platform::LocalMemory::allowAll(); }
};

TEST_F(LocalMemoryTest, LptrZeroFillsAndFreeReleases) {
    const auto before = platform::LocalMemory::liveBlocks();
    auto* block = static_cast<unsigned char*>(LocalAlloc(LPTR, 64));
    ASSERT_NE(nullptr, block);
    EXPECT_TRUE(testsupport::sameBytes(std::vector<std::uint8_t>(64, 0), std::span(block, 64)));
    EXPECT_EQ(before + 1, platform::LocalMemory::liveBlocks());
    // LocalFree returns null on success.
    EXPECT_EQ(nullptr, LocalFree(block));
    EXPECT_EQ(before, platform::LocalMemory::liveBlocks());
}

TEST_F(LocalMemoryTest, ChosenAllocationFailsOnce) {
    // Two allocations pass, the third fails and the fourth works again.
    platform::LocalMemory::failAfter(2);
    void* first = LocalAlloc(LPTR, 8);
    void* second = LocalAlloc(LPTR, 8);
    void* third = LocalAlloc(LPTR, 8);
    void* fourth = LocalAlloc(LPTR, 8);
    EXPECT_NE(nullptr, first);
    EXPECT_NE(nullptr, second);
    EXPECT_EQ(nullptr, third);
    // Checked after the fourth allocation, so a successful call must leave the earlier error in
    // place.
    EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY), GetLastError());
    EXPECT_NE(nullptr, fourth);
    LocalFree(first);
    LocalFree(second);
    LocalFree(fourth);
}

TEST_F(LocalMemoryTest, FailAllUntilAllowed) {
    platform::LocalMemory::failAll();
    EXPECT_EQ(nullptr, LocalAlloc(LPTR, 1));
    EXPECT_EQ(nullptr, LocalAlloc(LPTR, 1));
    platform::LocalMemory::allowAll();
    void* block = LocalAlloc(LPTR, 1);
    EXPECT_NE(nullptr, block);
    LocalFree(block);
}

}  // namespace

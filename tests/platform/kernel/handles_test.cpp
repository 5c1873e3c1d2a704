/*
 * Checks that a kernel object lives as long as its last handle, and that closed or invalid handles
 * are refused. A probe object reports its closing by raising a counter that the test owns.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/handles.h"

namespace {

// The counter sits outside the probe so that it can still be read once the object is gone.
struct Probe : platform::KernelObject {
    int* closes;
    explicit Probe(int* counter) : closes(counter) {}
    void onClose() override { ++*closes; }
};

TEST(Handles, ObjectIsClosedWhenItsLastHandleGoes) {
    int closes = 0;
    HANDLE first = platform::openHandle(std::make_shared<Probe>(&closes));
    HANDLE second = platform::duplicateHandle(first);
    ASSERT_NE(first, second);
    EXPECT_TRUE(CloseHandle(first));
    EXPECT_EQ(0, closes);
    EXPECT_NE(nullptr, platform::objectAs<Probe>(second));
    EXPECT_TRUE(CloseHandle(second));
    EXPECT_EQ(1, closes);
}

TEST(Handles, StaleAndForeignHandlesAreRefused) {
    int closes = 0;
    HANDLE handle = platform::openHandle(std::make_shared<Probe>(&closes));
    EXPECT_TRUE(CloseHandle(handle));
    // A refused close must not notify the object again, which the final count of 1 confirms.
    EXPECT_FALSE(CloseHandle(handle));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
    EXPECT_FALSE(CloseHandle(nullptr));
    EXPECT_EQ(nullptr, platform::objectOf(handle));
    EXPECT_EQ(1, closes);
}

}  // namespace

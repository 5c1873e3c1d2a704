// Host entries of the device folder that are neither files nor folders (a named pipe left there
// by the host): the device has no such things, so they cannot be opened, and asking must not
// wait for a writer that never comes.
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <windows.h>

#include "platform/files/temp_device_folder.h"
#include "platform/handles.h"

namespace {

TEST(NonRegularFilesTest, NamedPipeIsRefusedWithoutBlocking) {
    testsupport::TempDeviceFolder folder;
    ASSERT_EQ(::mkfifo((folder.root() / "pipe.bmp").c_str(), 0644), 0);
    const std::size_t handlesBefore = platform::openHandleCount();
    struct Row {
        const char* name;
        DWORD access;
        DWORD creation;
    };
    const Row rows[] = {
        {"read, open existing", GENERIC_READ, OPEN_EXISTING},
        {"write, open always", GENERIC_WRITE, OPEN_ALWAYS},
        {"write, create always", GENERIC_WRITE, CREATE_ALWAYS},
    };
    for (const Row& row : rows) {
        const HANDLE file = CreateFileW(u"\\pipe.bmp", row.access, 0, nullptr, row.creation,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_EQ(file, INVALID_HANDLE_VALUE) << row.name;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << row.name;
    }
    EXPECT_EQ(platform::openHandleCount(), handlesBefore);
}

}  // namespace

/*
 * Checks what the driver's stream interface answers to callers, and that rejected or empty calls
 * leave the hardware alone. Requests go through the device handle of the shared fixture, except in
 * one test that calls the exported entry points directly. Tests that expect no effect call
 * startWatching() first, act, and then call expectNothingHappened(), which reads the board
 * counters, the debug log and the partition state. The last two tests cover the library's
 * lifetime: state lost across a reload, and activation without the library file.
 */
#include <gtest/gtest.h>

#include "platform/device_manager.h"
#include "platform/handles.h"
#include "quorvel_device.h"
#include "support/same_bytes.h"

namespace {

using testsupport::QuorvelDeviceTest;
using testsupport::sameBytes;

class StreamEntryTest : public QuorvelDeviceTest {
  protected:
    // Forgets what set-up and earlier requests did to the chip and the log.
    void startWatching() {
        board().clearCounters();
        debugLog.clear();
    }

    // Compares the partition's request counts with zero, while startWatching() names only the
    // board and the log. It therefore suits tests that ask for no mount or dismount themselves.
    void expectNothingHappened() {
        EXPECT_EQ(0u, board().counters().registerAccesses);
        EXPECT_EQ("", debugLog.text());
        const auto partition = platform::StorageManager::partitionState(u"MSFlash", u"Part00");
        EXPECT_TRUE(partition->mounted);
        EXPECT_EQ(0, partition->dismountRequests);
        EXPECT_EQ(0, partition->mountRequests);
    }
};

TEST_F(StreamEntryTest, OtherCodesFailAndDoNothing) {
    startWatching();
    BYTE buffer[16] = {};
    for (const DWORD code : {0x0u, 0x800u, 0x805u, 0x1803u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(code);
        // The same buffer serves as input and output with a valid size, so the code is the only
        // reason left for the 0.
        EXPECT_EQ(0, request(code, buffer, sizeof buffer, buffer, sizeof buffer));
    }
    expectNothingHappened();
}

// With withBuffer false the pointer is null but length is still passed, so a row can claim 16
// bytes at a null address.
struct BufferRow {
    const char* name;
    DWORD code;
    bool withBuffer;
    DWORD length;
};

TEST_F(StreamEntryTest, PictureRequestsWithoutBytesFailBeforeTheFlash) {
    // The last row relies on the earlier ones failing: a write that succeeded would mean the read
    // no longer comes before any write in this load.
    const BufferRow rows[] = {
        {"write without input", IOCTL_QRV_WRITE_PICTURE, false, 16},
        {"write of no bytes", IOCTL_QRV_WRITE_PICTURE, true, 0},
        {"read without output", IOCTL_QRV_READ_PICTURE, false, 16},
        {"read of no bytes", IOCTL_QRV_READ_PICTURE, true, 0},
        {"read before any write in this load", IOCTL_QRV_READ_PICTURE, true, 16},
    };
    startWatching();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        BYTE buffer[16] = {};
        void* bytes = row.withBuffer ? buffer : nullptr;
        // A write takes the bytes as input; a read takes them as output, with a null input of size
        // 0.
        EXPECT_EQ(0, row.code == IOCTL_QRV_WRITE_PICTURE
                         ? request(row.code, bytes, row.length)
                         : request(row.code, nullptr, 0, bytes, row.length));
        for (const BYTE b : buffer) EXPECT_EQ(0, b);
    }
    expectNothingHappened();
}

TEST_F(StreamEntryTest, RequestsAnswerExactlyOneAndNeverWriteTheByteCount) {
    const auto picture = testsupport::randomBytes(3000, 7);
    std::vector<BYTE> back(picture.size());
    // One marker value is shared by all five calls, so the single check after them shows that
    // neither the successes nor the failing 0x805 stored a count.
    DWORD returned = 0xDEADBEEF;
    auto send = [&](DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize) {
        return DeviceIoControl(device_, code, const_cast<void*>(in), inSize, out, outSize,
                               &returned, nullptr);
    };
    EXPECT_EQ(1, send(IOCTL_QRV_DISMOUNT, nullptr, 0, nullptr, 0));
    EXPECT_EQ(1, send(IOCTL_QRV_WRITE_PICTURE, picture.data(), 3000, nullptr, 0));
    EXPECT_EQ(1, send(IOCTL_QRV_READ_PICTURE, nullptr, 0, back.data(), 3000));
    EXPECT_EQ(1, send(IOCTL_QRV_MOUNT, nullptr, 0, nullptr, 0));
    EXPECT_EQ(0, send(0x805, nullptr, 0, nullptr, 0));
    EXPECT_EQ(0xDEADBEEFu, returned);
    EXPECT_EQ(picture, back);
}

TEST_F(StreamEntryTest, FileFunctionsOnTheDeviceMoveNoBytes) {
    startWatching();
    BYTE buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Starts at 99 so that the 0 expected below must have been stored by the call; it is set again
    // before the write for the same reason.
    DWORD count = 99;
    EXPECT_TRUE(ReadFile(device_, buffer, sizeof buffer, &count, nullptr));
    EXPECT_EQ(0u, count);
    EXPECT_EQ(1, buffer[0]);
    count = 99;
    EXPECT_TRUE(WriteFile(device_, buffer, sizeof buffer, &count, nullptr));
    EXPECT_EQ(0u, count);
    EXPECT_EQ(0u, SetFilePointer(device_, 100, nullptr, FILE_BEGIN));
    expectNothingHappened();
}

// The entry points called directly in the loaded library, with arguments of every kind.
TEST_F(StreamEntryTest, EntryPointsAnswerTheirConstantsWhateverTheyAreGiven) {
    // RTLD_NOLOAD yields a handle only if the library is already loaded, but still adds a
    // reference. The dlclose at the end gives it back; otherwise the library would stay loaded
    // after its other users release it.
    void* library = dlopen(libraryPath_.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(nullptr, library);
    auto entry = [&](const char* name) {
        void* address = dlsym(library, name);
        EXPECT_NE(nullptr, address) << name;
        return address;
    };
    auto init = reinterpret_cast<DWORD (*)(LPCWSTR, LPCVOID)>(entry("QRV_Init"));
    auto deinit = reinterpret_cast<BOOL (*)(DWORD)>(entry("QRV_Deinit"));
    auto open = reinterpret_cast<DWORD (*)(DWORD, DWORD, DWORD)>(entry("QRV_Open"));
    auto close = reinterpret_cast<BOOL (*)(DWORD)>(entry("QRV_Close"));
    auto read = reinterpret_cast<DWORD (*)(DWORD, LPVOID, DWORD)>(entry("QRV_Read"));
    auto write = reinterpret_cast<DWORD (*)(DWORD, LPCVOID, DWORD)>(entry("QRV_Write"));
    auto seek = reinterpret_cast<DWORD (*)(DWORD, LONG, WORD)>(entry("QRV_Seek"));
    auto powerUp = reinterpret_cast<void (*)(DWORD)>(entry("QRV_PowerUp"));
    auto powerDown = reinterpret_cast<void (*)(DWORD)>(entry("QRV_PowerDown"));
    // A failed lookup in the lambda doesn't end the test, so this stops it before a null function
    // pointer is called.
    ASSERT_FALSE(HasFailure());

    startWatching();
    BYTE buffer[4] = {9, 9, 9, 9};
    for (const DWORD context : {0u, 1u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(context);
        EXPECT_EQ(1u, init(context == 0 ? nullptr : u"Drivers\\Active\\42", &context));
        EXPECT_EQ(1, deinit(context));
        EXPECT_EQ(1u, open(context, context, context));
        EXPECT_EQ(1, close(context));
        // The context doubles as the length: 0 goes with a null buffer, and 0xFFFFFFFF claims far
        // more than the 4 bytes present, so the entry point must return 0 without touching the
        // buffer.
        EXPECT_EQ(0u, read(context, context == 0 ? nullptr : buffer, context));
        EXPECT_EQ(0u, write(context, buffer, 4));
        // For 0xFFFFFFFF the casts give an offset of -1 and an origin of 0xFFFF.
        EXPECT_EQ(0u, seek(context, static_cast<LONG>(context), static_cast<WORD>(context)));
        powerUp(context);
        powerDown(context);
    }
    EXPECT_EQ(9, buffer[0]);
    expectNothingHappened();
    EXPECT_TRUE(platform::DeviceManager::threadCallsDisabled(library));
    dlclose(library);
}

TEST_F(StreamEntryTest, LibraryStateDoesNotSurviveAnUnload) {
    const auto picture = testsupport::randomBytes(100, 11);
    ASSERT_EQ(1, request(IOCTL_QRV_DISMOUNT));
    ASSERT_EQ(1, writePicture(picture));
    reinstall();
    startWatching();
    std::vector<BYTE> back(picture.size());
    EXPECT_EQ(0, readPicture(back));
    // expectNothingHappened() would not fit here, because this test has itself asked for a
    // dismount.
    EXPECT_EQ(0u, board().counters().registerAccesses);
    EXPECT_TRUE(sameBytes(std::vector<BYTE>(100, 0), back));

    EXPECT_EQ(1, writePicture(picture)) << "a write in the new load sets the driver up again";
    EXPECT_EQ(1, readPicture(back));
    EXPECT_EQ(picture, back);
    EXPECT_EQ(1, request(IOCTL_QRV_MOUNT));
}

TEST_F(StreamEntryTest, ActivationFailsCleanlyWhenTheLibraryFileIsMissing) {
    uninstall();
    // Counted after the uninstall, so an equal count at the end shows that the failed activation
    // and open kept no handle.
    const auto handles = platform::openHandleCount();
    std::filesystem::remove(libraryPath_);
    registerDriver();
    EXPECT_EQ(INVALID_HANDLE_VALUE, ActivateDeviceEx(testsupport::kDriverKey, nullptr, 0, nullptr));
    // Must come before CreateFileW, whose own failure would replace the error code.
    EXPECT_EQ(static_cast<DWORD>(ERROR_MOD_NOT_FOUND), GetLastError());
    EXPECT_EQ(INVALID_HANDLE_VALUE, CreateFileW(u"QRV1:", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                                OPEN_EXISTING, 0, nullptr));
    EXPECT_EQ(0u, platform::DeviceManager::activeDevices());
    EXPECT_EQ(handles, platform::openHandleCount());
    EXPECT_FALSE(libraryLoaded());
}

}  // namespace

/*
 * Tests how a driver library named in the registry is activated as a device, used through file
 * calls and deactivated. The fixture puts a probe driver into a temporary device folder and writes
 * its key; the probe's entry points leave lines in the captured debug output, and the tests
 * compare these to prove which calls were made and in what order. After each test the fixture
 * checks that no device, loaded library or handle is left, so a test must close and deactivate
 * what it opened. A table of broken setups then runs through one shared failure test.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>

#include "platform/debug_log.h"
#include "platform/device_manager.h"
#include "platform/files/temp_device_folder.h"
#include "platform/handles.h"
#include "platform/registry.h"

namespace {

using platform::DeviceManager;

// The path is passed to the probe's Init and appears in the expected log lines, so a change here
// must be made there too.
constexpr LPCWSTR kKey = u"Drivers\\BuiltIn\\PRB";

// The registry counts bytes and a REG_SZ value includes its ending zero: "PRB" is stored as (3 +
// 1) * 2 = 8 bytes.
void setString(HKEY key, LPCWSTR name, const std::u16string& text) {
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
}

void setDword(HKEY key, LPCWSTR name, DWORD value) {
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

// Members are public so that the rows of the failure table can arrange their case.
class DeviceManagerTest : public testing::Test {
  public:
    void SetUp() override {
        platform::Registry::reset();
        // The file's name differs in case from the "probe.dll" in the key, so each successful
        // activation also shows that the lookup ignores case.
        library_ = folder_.copyIn(PROBE_DRIVER, "Windows/Probe.DLL");
        writeKey(u"PRB", u"probe.dll", 1);
        // Taken last, once the setup has closed its own key, so that TearDown compares against a
        // settled count.
        handlesBefore_ = platform::openHandleCount();
    }

    // Runs after the failure rows too, so a refused activation must also have released its library
    // and handles.
    void TearDown() override {
        EXPECT_EQ(0u, DeviceManager::activeDevices());
        EXPECT_FALSE(loaded()) << "the probe library is still loaded";
        EXPECT_EQ(handlesBefore_, platform::openHandleCount());
        platform::Registry::reset();
    }

    // Opens the key if it is there already, so a failure row can call this after SetUp to
    // overwrite the three values.
    static void writeKey(const std::u16string& prefix, const std::u16string& dll, DWORD index) {
        HKEY key = nullptr;
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, u"", 0, 0, nullptr, &key, nullptr);
        setString(key, u"Prefix", prefix);
        setString(key, u"Dll", dll);
        setDword(key, u"Index", index);
        RegCloseKey(key);
    }

    bool loaded() const {
        // RTLD_NOLOAD returns a handle only when the library is already in memory. That handle
        // adds a reference, which dlclose must give back, or the check itself would keep the
        // library loaded.
        void* handle = dlopen(library_.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (handle != nullptr) dlclose(handle);
        return handle != nullptr;
    }

    testsupport::TempDeviceFolder folder_;
    std::filesystem::path library_;
    platform::DebugCapture log_;
    std::size_t handlesBefore_ = 0;
};

// The listener hears each activation and deactivation, with the device already counted (or
// no longer), and a failed activation says nothing.
TEST_F(DeviceManagerTest, TheListenerHearsActivationsAndDeactivations) {
    std::vector<std::size_t> heard;
    DeviceManager::setChangeListener(
        [](void* context) {
            static_cast<std::vector<std::size_t>*>(context)->push_back(
                DeviceManager::activeDevices());
        },
        &heard);
    HANDLE activation = ActivateDeviceEx(kKey, nullptr, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, activation);
    EXPECT_EQ(INVALID_HANDLE_VALUE, ActivateDeviceEx(kKey, nullptr, 0, nullptr)) << "in use";
    EXPECT_TRUE(DeactivateDevice(activation));
    // `heard` is a local variable whose address the listener holds, so the listener must be
    // removed before the test returns.
    DeviceManager::setChangeListener(nullptr, nullptr);
    // 1 comes from the activation and 0 from the deactivation; the refused second activation adds
    // no entry.
    EXPECT_EQ((std::vector<std::size_t>{1, 0}), heard);
}

TEST_F(DeviceManagerTest, EntryPointsAreCalledInTheDeviceManagersOrder) {
    HANDLE activation = ActivateDeviceEx(kKey, nullptr, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, activation);
    EXPECT_EQ(1u, DeviceManager::activeDevices());
    ASSERT_TRUE(loaded());
    // dlopen gives the same handle for a library that is already loaded, so it can be used to ask
    // the manager about this module. Without the dlclose below, the library would outlast the
    // deactivation and the final "DllMain 0" line would be missing.
    void* module = dlopen(library_.c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_TRUE(DeviceManager::threadCallsDisabled(module));
    dlclose(module);

    // The device name is the key's prefix, its index and a colon; lower case shows that case does
    // not matter.
    HANDLE device =
        CreateFileW(u"prb1:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, device);

    BYTE in[3] = {1, 2, 3};
    // The last byte is a guard: the driver reverses three bytes and reports 3, so 0xEE must
    // survive.
    BYTE out[4] = {0, 0, 0, 0xEE};
    DWORD returned = 0;
    EXPECT_TRUE(DeviceIoControl(device, 1, in, 3, out, 4, &returned, nullptr));
    EXPECT_EQ(3u, returned);
    EXPECT_EQ((std::vector<BYTE>{3, 2, 1, 0xEE}), std::vector<BYTE>(out, out + 4));
    EXPECT_FALSE(DeviceIoControl(device, 2, in, 3, out, 4, nullptr, nullptr));

    BYTE buffer[5] = {};
    DWORD count = 0;
    EXPECT_TRUE(ReadFile(device, buffer, 5, &count, nullptr));
    EXPECT_EQ(5u, count);
    EXPECT_EQ(0xAB, buffer[4]);
    // The driver accepts only 2 of the 4 bytes, which shows that its own count reaches the caller.
    EXPECT_TRUE(WriteFile(device, buffer, 4, &count, nullptr));
    EXPECT_EQ(2u, count);
    EXPECT_EQ(205u, SetFilePointer(device, 5, nullptr, FILE_END));
    // No entry point stands behind this call: it fails and adds no line to the log below.
    EXPECT_EQ(INVALID_FILE_SIZE, GetFileSize(device, nullptr));

    EXPECT_TRUE(CloseHandle(device));
    EXPECT_TRUE(DeactivateDevice(activation));
    // The log shows how the values travel: 1234 goes to Open and Deinit, 5678 to the calls on the
    // opened device. c0000000 is GENERIC_READ | GENERIC_WRITE, and the 2 in the Seek line is
    // FILE_END. DllMain gets 1 on load and 0 on unload.
    EXPECT_EQ(
        "PRB DllMain 1\r\n"
        "PRB_Init Drivers\\BuiltIn\\PRB call 1\r\n"
        "PRB_Open 1234 c0000000 0\r\n"
        "PRB_IOControl 5678 1 3 4\r\n"
        "PRB_IOControl 5678 2 3 4\r\n"
        "PRB_Read 5678 5\r\n"
        "PRB_Write 5678 4\r\n"
        "PRB_Seek 5678 5 2\r\n"
        "PRB_Close 5678\r\n"
        "PRB_Deinit 1234\r\n"
        "PRB DllMain 0\r\n",
        log_.text());
}

TEST_F(DeviceManagerTest, LibraryStateEndsWithDeactivation) {
    for (int round = 0; round < 2; ++round) {
        HANDLE activation = ActivateDeviceEx(kKey, nullptr, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, activation);
        EXPECT_TRUE(DeactivateDevice(activation));
        EXPECT_FALSE(loaded());
    }
    // The log spans both rounds. A library that stayed loaded would keep its call counter and
    // print "call 2" in the second round.
    EXPECT_EQ(2u, log_.count("PRB_Init Drivers\\BuiltIn\\PRB call 1\r\n"));
    EXPECT_EQ(0u, log_.count("call 2"));
}

TEST_F(DeviceManagerTest, DeactivationClosesWhatIsStillOpen) {
    HANDLE activation = ActivateDeviceEx(kKey, nullptr, 0, nullptr);
    HANDLE device = CreateFileW(u"PRB1:", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, device);
    EXPECT_TRUE(DeactivateDevice(activation));
    // The driver must see the open device closed before its Deinit runs.
    EXPECT_NE(std::string::npos, log_.text().find("PRB_Close 5678\r\nPRB_Deinit 1234\r\n"));

    BYTE byte = 0;
    // The caller's handle outlives the device: using it reports the removal, and it must still be
    // closed. That close does not reach the driver, so the count of PRB_Close stays at 1.
    EXPECT_FALSE(DeviceIoControl(device, 1, &byte, 1, &byte, 1, nullptr, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_DEVICE_REMOVED), GetLastError());
    EXPECT_TRUE(CloseHandle(device));
    EXPECT_EQ(1u, log_.count("PRB_Close"));
    EXPECT_FALSE(DeactivateDevice(activation));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
    EXPECT_EQ(INVALID_HANDLE_VALUE,
              CreateFileW(u"PRB1:", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
}

TEST_F(DeviceManagerTest, OpeningFailsForAnUnknownDeviceAndWhenOpenRefuses) {
    // The key exists, but a device can be opened only after its activation.
    EXPECT_EQ(INVALID_HANDLE_VALUE,
              CreateFileW(u"PRB1:", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
    HANDLE activation = ActivateDeviceEx(kKey, nullptr, 0, nullptr);
    // Here the driver's Open is asked for no access and refuses; a refused Open must not be
    // followed by a Close.
    EXPECT_EQ(INVALID_HANDLE_VALUE,
              CreateFileW(u"PRB1:", 0, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_GEN_FAILURE), GetLastError());
    EXPECT_EQ(INVALID_HANDLE_VALUE,
              CreateFileW(u"PRB2:", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_EQ(0u, log_.count("PRB_Close"));
    DeactivateDevice(activation);
}

TEST_F(DeviceManagerTest, ASecondDeviceOfTheSameNameIsRefused) {
    HANDLE first = ActivateDeviceEx(kKey, nullptr, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, first);
    EXPECT_EQ(INVALID_HANDLE_VALUE, ActivateDeviceEx(kKey, nullptr, 0, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_DEVICE_IN_USE), GetLastError());
    // The second activation is refused before the driver's Init is called, and the first device
    // stays usable.
    EXPECT_EQ(1u, log_.count("PRB_Init"));
    HANDLE device = CreateFileW(u"PRB1:", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(INVALID_HANDLE_VALUE, device);
    CloseHandle(device);
    DeactivateDevice(first);
}

TEST_F(DeviceManagerTest, WrongHandlesAreRefused) {
    HANDLE activation = ActivateDeviceEx(kKey, nullptr, 0, nullptr);
    // An activation handle is neither a device opened by CreateFileW nor a module, so both uses
    // must fail without reaching the driver.
    EXPECT_FALSE(DeviceIoControl(activation, 1, nullptr, 0, nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
    EXPECT_FALSE(
        DeviceIoControl(INVALID_HANDLE_VALUE, 1, nullptr, 0, nullptr, 0, nullptr, nullptr));
    EXPECT_FALSE(DisableThreadLibraryCalls(reinterpret_cast<HMODULE>(activation)));
    EXPECT_FALSE(DeactivateDevice(INVALID_HANDLE_VALUE));
    EXPECT_EQ(0u, log_.count("PRB_IOControl"));
    DeactivateDevice(activation);
}

// One broken setup and its outcome. `arrange` spoils the working setup that SetUp made; `context`
// and `overrides` are handed to ActivateDeviceEx.
struct FailureRow {
    const char* name;
    std::function<void(DeviceManagerTest&)> arrange;
    LPVOID context;
    DWORD overrides;
    DWORD error;
    const char* message;  // expected in the debug output, or null
};

// googletest finds this by argument type, so a failing row is shown by name instead of as raw
// bytes.
void PrintTo(const FailureRow& row, std::ostream* out) { *out << row.name; }

class ActivationFailure : public DeviceManagerTest,
                          public testing::WithParamInterface<FailureRow> {};

TEST_P(ActivationFailure, FailsCleanly) {
    const auto& row = GetParam();
    row.arrange(*this);
    // Passed only when the row asks for overrides; the other rows send null and a count of 0.
    const REGINI entry{u"Extra", nullptr, 0, REG_DWORD};
    HANDLE activation =
        ActivateDeviceEx(kKey, row.overrides ? &entry : nullptr, row.overrides, row.context);
    EXPECT_EQ(INVALID_HANDLE_VALUE, activation);
    EXPECT_EQ(row.error, GetLastError());
    if (row.message != nullptr) {
        EXPECT_TRUE(log_.contains(row.message)) << log_.text();
    }
    // A failed activation must not leave the device name behind.
    EXPECT_EQ(INVALID_HANDLE_VALUE,
              CreateFileW(u"PRB1:", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
}

// The InitRefuses row passes this address as context. It is a global so that the address stays
// valid from the building of the table until the test runs.
DWORD refusingContext = 1;

// Row names become parts of the test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    DeviceManagerTest, ActivationFailure,
    testing::Values(
        FailureRow{"MissingKey", [](DeviceManagerTest&) { platform::Registry::reset(); }, nullptr,
                   0, ERROR_FILE_NOT_FOUND, nullptr},
        FailureRow{"MissingLibrary",
                   [](DeviceManagerTest& t) { std::filesystem::remove(t.library_); }, nullptr, 0,
                   ERROR_MOD_NOT_FOUND, nullptr},
        FailureRow{"LibraryThatIsNoLibrary",
                   [](DeviceManagerTest& t) { t.folder_.put("Windows/Probe.DLL", "MZ garbage"); },
                   nullptr, 0, ERROR_MOD_NOT_FOUND, "DEVICE: cannot load \\Windows\\probe.dll"},
        FailureRow{"MissingEntryPoint",
                   [](DeviceManagerTest& t) {
                       // This library loads but lacks an entry point, so the error differs from
                       // that of a library that cannot be loaded.
                       t.folder_.copyIn(PROBE_PARTIAL_DRIVER, "Windows/Probe.DLL");
                   },
                   nullptr, 0, ERROR_PROC_NOT_FOUND, nullptr},
        FailureRow{"InitRefuses", [](DeviceManagerTest&) {}, &refusingContext, 0, ERROR_GEN_FAILURE,
                   "PRB DllMain 1\r\nPRB_Init Drivers\\BuiltIn\\PRB call 1\r\nPRB DllMain 0\r\n"},
        FailureRow{
            "PrefixOfFourLetters",
            [](DeviceManagerTest&) { DeviceManagerTest::writeKey(u"PRBX", u"probe.dll", 1); },
            nullptr, 0, ERROR_INVALID_PARAMETER, nullptr},
        FailureRow{
            "IndexAboveNine",
            [](DeviceManagerTest&) { DeviceManagerTest::writeKey(u"PRB", u"probe.dll", 10); },
            nullptr, 0, ERROR_INVALID_PARAMETER, nullptr},
        FailureRow{
            "LibraryOutsideTheDeviceFolder",
            [](DeviceManagerTest&) { DeviceManagerTest::writeKey(u"PRB", u"\\..\\probe.dll", 1); },
            nullptr, 0, ERROR_MOD_NOT_FOUND, nullptr},
        FailureRow{"RegistryOverrides", [](DeviceManagerTest&) {}, nullptr, 1, ERROR_NOT_SUPPORTED,
                   nullptr}),
    [](const testing::TestParamInfo<FailureRow>& info) { return std::string(info.param.name); });

}  // namespace

// A fixture that installs the boot-picture driver the way the updater program does: the built
// library file copied to "\Windows\quorvel.dll" of a fresh device folder, the registry key
// "Drivers\BuiltIn\QRV" with its five values, ActivateDeviceEx and the device "QRV1:" opened for
// reading and writing. The board carries a fresh in-memory chip of the test's choice; TearDown
// removes the driver again, checks that the library was unloaded, and leaves the checks of the
// board to BoardFixture (zero protocol violations unless the test injects them).
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <random>
#include <string>
#include <vector>

#include "common/qrv_protocol.h"
#include "platform/files/temp_device_folder.h"
#include "platform/registry.h"
#include "platform/storage_manager.h"
#include "support/board_fixture.h"

namespace testsupport {

inline constexpr LPCWSTR kDriverKey = u"Drivers\\BuiltIn\\QRV";
inline constexpr DWORD kPictureCapacity = 38 * 64 * 2048;

// Seeded random bytes; the seed is printed so a failure can be replayed.
inline std::vector<BYTE> randomBytes(std::size_t count, unsigned seed) {
    std::printf("random bytes: %zu from seed %u\n", count, seed);
    std::mt19937 random(seed);
    std::vector<BYTE> bytes(count);
    for (auto& byte : bytes) byte = static_cast<BYTE>(random());
    return bytes;
}

class QuorvelDeviceTest : public BoardFixture {
  protected:
    explicit QuorvelDeviceTest(const platform::hw::ChipType& chip = platform::hw::kChipEcDa)
        : BoardFixture(chip) {}

    void SetUp() override {
        BoardFixture::SetUp();
        platform::Registry::reset();
        platform::StorageManager::configure(platform::StorageManager::defaultStores());
        libraryPath_ = folder_.copyIn(QUORVEL_LIBRARY, "Windows/quorvel.dll");
        install();
    }

    void TearDown() override {
        uninstall();
        EXPECT_FALSE(libraryLoaded()) << "quorvel.dll is still loaded";
        platform::Registry::reset();
        platform::StorageManager::configure(platform::StorageManager::defaultStores());
        BoardFixture::TearDown();
    }

    // The registry key and values the program writes before it activates the driver.
    static void registerDriver() {
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, kDriverKey, 0, u"", 0, 0,
                                                 nullptr, &key, nullptr));
        setString(key, u"Prefix", u"QRV");
        setString(key, u"Dll", u"quorvel.dll");
        setString(key, u"FriendlyName", u"Quorvel Driver");
        setDword(key, u"Order", 0);
        setDword(key, u"Index", 1);
        RegCloseKey(key);
    }

    void install() {
        registerDriver();
        activation_ = ActivateDeviceEx(kDriverKey, nullptr, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, activation_);
        device_ = CreateFileW(u"QRV1:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                              nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, device_);
    }

    void uninstall() {
        if (device_ != INVALID_HANDLE_VALUE) {
            EXPECT_TRUE(CloseHandle(device_));
            device_ = INVALID_HANDLE_VALUE;
        }
        if (activation_ != INVALID_HANDLE_VALUE) {
            EXPECT_TRUE(DeactivateDevice(activation_));
            activation_ = INVALID_HANDLE_VALUE;
        }
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, kDriverKey);
    }

    // Unloads the library and loads it again, as a second update of the program does.
    void reinstall() {
        uninstall();
        install();
    }

    bool libraryLoaded() const {
        void* handle = dlopen(libraryPath_.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (handle != nullptr) dlclose(handle);
        return handle != nullptr;
    }

    BOOL request(DWORD code, const void* in = nullptr, DWORD inSize = 0, void* out = nullptr,
                 DWORD outSize = 0) {
        return DeviceIoControl(device_, code, const_cast<void*>(in), inSize, out, outSize, nullptr,
                               nullptr);
    }

    BOOL writePicture(const std::vector<BYTE>& bytes) {
        return request(IOCTL_QRV_WRITE_PICTURE, bytes.data(), static_cast<DWORD>(bytes.size()));
    }

    BOOL readPicture(std::vector<BYTE>& bytes) {
        return request(IOCTL_QRV_READ_PICTURE, nullptr, 0, bytes.data(),
                       static_cast<DWORD>(bytes.size()));
    }

    TempDeviceFolder folder_;
    std::filesystem::path libraryPath_;
    HANDLE activation_ = INVALID_HANDLE_VALUE;
    HANDLE device_ = INVALID_HANDLE_VALUE;

  private:
    static void setString(HKEY key, LPCWSTR name, const std::u16string& text) {
        RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
    }
    static void setDword(HKEY key, LPCWSTR name, DWORD value) {
        RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                       sizeof value);
    }
};

}  // namespace testsupport

// The driver's registry entries and the activation, device and key handles.
#include "update/driver_installation.h"

#include "update/update_messages.h"

namespace {

constexpr LPCWSTR kDriverKeyPath = u"Drivers\\BuiltIn\\QRV";
constexpr LPCWSTR kDeviceName = u"QRV1:";

// These carry the state from InstallDriver to UninstallDriver; INVALID_HANDLE_VALUE, or nullptr
// for the key, means that nothing is held.
HANDLE activationHandle = INVALID_HANDLE_VALUE;
HANDLE deviceHandle = INVALID_HANDLE_VALUE;
HKEY driverKey = nullptr;

// The byte count includes the terminator.
void setStringValue(LPCWSTR name, LPCWSTR text) {
    // "QRV" is stored as (3 + 1) * 2 = 8 bytes.
    RegSetValueExW(driverKey, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                   static_cast<DWORD>((wcslen(text) + 1) * sizeof(WCHAR)));
}

void setDwordValue(LPCWSTR name, DWORD value) {
    RegSetValueExW(driverKey, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                   sizeof value);
}

}  // namespace

// The order matters: the device manager reads the values from the key during activation, and the
// device name exists only once the driver is active. Each failure returns at once and leaves the
// handles as they are for UninstallDriver.
BOOL InstallDriver(CWnd* owner) {
    // A key left open by a failed activation or deactivation is opened afresh below.
    if (driverKey != nullptr) RegCloseKey(driverKey);
    driverKey = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kDriverKeyPath, 0, u"", 0, 0, nullptr, &driverKey,
                        &disposition) != ERROR_SUCCESS) {
        owner->MessageBox(kCreateKeyFailedText, nullptr, MB_OK);
        return FALSE;
    }
    setStringValue(u"Prefix", u"QRV");
    setStringValue(u"Dll", u"quorvel.dll");
    setStringValue(u"FriendlyName", u"Quorvel Driver");
    setDwordValue(u"Order", 0);
    // Prefix "QRV" and index 1 make up the name "QRV1:", so kDeviceName must change with either of
    // them.
    setDwordValue(u"Index", 1);

    activationHandle = ActivateDeviceEx(kDriverKeyPath, nullptr, 0, nullptr);
    if (activationHandle == INVALID_HANDLE_VALUE) {
        owner->MessageBox(kActivateFailedText, nullptr, MB_OK);
        return FALSE;
    }
    deviceHandle = CreateFileW(kDeviceName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               0, nullptr);
    if (deviceHandle == INVALID_HANDLE_VALUE) {
        owner->MessageBox(kOpenDeviceFailedText, nullptr, MB_OK);
        return FALSE;
    }
    return TRUE;
}

// Undoes the installation in reverse from whatever state it reached, and does nothing more once
// all is released. The device is closed before its driver is deactivated.
BOOL UninstallDriver(CWnd* owner) {
    if (deviceHandle != INVALID_HANDLE_VALUE) {
        CloseHandle(deviceHandle);
        deviceHandle = INVALID_HANDLE_VALUE;
    }
    if (activationHandle == INVALID_HANDLE_VALUE) return TRUE;
    if (DeactivateDevice(activationHandle) != 1) {
        owner->MessageBox(kDeactivateFailedText, nullptr, MB_OK);
        return FALSE;
    }
    // Reached only after deactivation, so the key outlasts the driver; after a failed one the key
    // and activation handle stay held.
    RegCloseKey(driverKey);
    driverKey = nullptr;
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kDriverKeyPath);
    activationHandle = INVALID_HANDLE_VALUE;
    return TRUE;
}

HANDLE QuorvelDevice() { return deviceHandle; }

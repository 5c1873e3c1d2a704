// The device manager stand-in for stream-interface drivers. Activation reads the driver's key,
// loads its library from the device folder with the host loader (dlopen, RTLD_NOW |
// RTLD_LOCAL), finds the PFX_ entry points, calls DllMain(DLL_PROCESS_ATTACH) and PFX_Init and
// names the device "PFXn:". Deactivation closes what is still open, calls PFX_Deinit and
// DllMain(DLL_PROCESS_DETACH) and unloads the library, so its library-wide state ends with it.
// Opening "PFXn:" with CreateFileW reaches the device through the opener this manager gives
// the file layer (platform/file_streams.h).
// Every call into a driver holds the driver's call guard shared; deactivation holds it
// exclusively, so a library is never unloaded under a running call. Power management, bus
// enumeration, the "Drivers\Active" keys and registry overrides are not modelled.
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "platform/device_folder.h"
#include "platform/device_manager.h"
#include "platform/file_streams.h"
#include "platform/text.h"
#include "windows.h"

namespace platform {
namespace {

using DllMainEntry = BOOL (*)(HINSTANCE, DWORD, LPVOID);
using InitEntry = DWORD (*)(LPCWSTR, LPCVOID);
using ContextEntry = BOOL (*)(DWORD);
using OpenEntry = DWORD (*)(DWORD, DWORD, DWORD);
using ReadEntry = DWORD (*)(DWORD, LPVOID, DWORD);
using WriteEntry = DWORD (*)(DWORD, LPCVOID, DWORD);
using SeekEntry = DWORD (*)(DWORD, LONG, WORD);
using IoControlEntry = BOOL (*)(DWORD, DWORD, PBYTE, DWORD, PBYTE, DWORD, PDWORD);

// loadLibrary insists on init, deinit, open, close and ioControl. The others may stay null and are
// tested before they are called.
struct Entries {
    DllMainEntry dllMain = nullptr;
    InitEntry init = nullptr;
    ContextEntry deinit = nullptr;
    OpenEntry open = nullptr;
    ContextEntry close = nullptr;
    IoControlEntry ioControl = nullptr;
    ReadEntry read = nullptr;
    WriteEntry write = nullptr;
    SeekEntry seek = nullptr;
};

class DeviceOpen;

// One activated device, shared by the device table, the activation handle and the opens, so it can
// outlive its deactivation. The entry pointers then lead into an unloaded library, which is why
// calls through an open check active under callGuard first.
struct Driver {
    std::u16string name;
    void* library = nullptr;
    Entries entry;
    // What PFX_Init returned, handed to PFX_Open and PFX_Deinit. Zero means that PFX_Init failed.
    DWORD deviceContext = 0;
    std::shared_mutex callGuard;
    bool active = true;  // changed only with callGuard held exclusively
    // Opens not yet closed: changed under opensMutex (with callGuard shared), walked by the
    // deactivation with callGuard held exclusively.
    std::vector<DeviceOpen*> opens;
    // Needed besides callGuard, because several threads may hold that one shared while they add or
    // remove opens.
    std::mutex opensMutex;
};

// lifecycle is taken before the other locks. mutex guards devices, modules and refuseLoading and
// is not held while driver code runs, so a DllMain can call DisableThreadLibraryCalls, which takes
// it.
struct Manager {
    std::mutex mutex;
    std::mutex lifecycle;  // one activation or deactivation at a time
    std::map<std::u16string, std::shared_ptr<Driver>> devices;  // by upper-case name
    std::map<void*, bool> modules;  // loaded driver libraries: thread calls disabled?
    bool refuseLoading = false;
    std::mutex listenerMutex;  // held while the listener runs, so that replacing it waits
    DeviceManager::ChangeListener listener = nullptr;
    void* listenerContext = nullptr;
};

Manager& manager() {
    static Manager instance;
    return instance;
}

// Folds ASCII letters only, so "abc1:" becomes "ABC1:". Names are stored and looked up in this
// form, which makes opening a device ignore case.
std::u16string upper(std::u16string_view name) {
    std::u16string result(name);
    for (auto& c : result)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 0x20);
    return result;
}

// Sets the last error and hands the result back, so that a failing path is a single return
// statement.
template <typename Result>
Result fail(DWORD error, Result result) {
    SetLastError(error);
    return result;
}

// One open of a device, with the context that PFX_Open returned for it. The shared Driver keeps
// callGuard alive after deactivation, so a late call can still lock it and find the device gone.
class DeviceOpen : public OpenStream {
  public:
    DeviceOpen(std::shared_ptr<Driver> driver, DWORD context)
        : driver_(std::move(driver)), context_(context) {}

    // Called by deactivation with the call guard held exclusively.
    void closeForDeactivation() {
        // Takes no lock, since locking callGuard again on the thread that holds it would deadlock.
        // It also leaves the opens list alone, because the caller is walking it and clears it
        // afterwards.
        driver_->entry.close(context_);
        closed_ = true;
    }

    void onClose() override {
        std::shared_lock guard(driver_->callGuard);
        // Deactivation has already closed this context in the driver, so PFX_Close must not run
        // again.
        if (!driver_->active || closed_) return;
        closed_ = true;
        {
            // The list holds raw pointers. This one goes while callGuard is still held shared, so
            // a later deactivation cannot reach an open that has ended.
            std::lock_guard lock(driver_->opensMutex);
            std::erase(driver_->opens, this);
        }
        driver_->entry.close(context_);
    }

    BOOL ioControl(DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize,
                   LPDWORD returned) {
        std::shared_lock guard(driver_->callGuard);
        if (!usable()) return FALSE;
        // No null test is needed here, as loadLibrary turns down a driver without this entry
        // point.
        return driver_->entry.ioControl(context_, code, static_cast<PBYTE>(in), inSize,
                                        static_cast<PBYTE>(out), outSize, returned);
    }

    BOOL read(LPVOID buffer, DWORD toRead, LPDWORD read) override {
        std::shared_lock guard(driver_->callGuard);
        if (!usable()) return FALSE;
        if (driver_->entry.read == nullptr) return fail(ERROR_NOT_SUPPORTED, FALSE);
        return counted(driver_->entry.read(context_, buffer, toRead), read);
    }

    BOOL write(LPCVOID buffer, DWORD toWrite, LPDWORD written) override {
        std::shared_lock guard(driver_->callGuard);
        if (!usable()) return FALSE;
        if (driver_->entry.write == nullptr) return fail(ERROR_NOT_SUPPORTED, FALSE);
        return counted(driver_->entry.write(context_, buffer, toWrite), written);
    }

    // The entry point takes a 32-bit distance, so the high half is ignored. The driver's result is
    // returned as it is.
    DWORD seek(LONG distance, PLONG, DWORD origin) override {
        std::shared_lock guard(driver_->callGuard);
        if (!usable()) return INVALID_SET_FILE_POINTER;
        if (driver_->entry.seek == nullptr)
            return fail(ERROR_NOT_SUPPORTED, INVALID_SET_FILE_POINTER);
        return driver_->entry.seek(context_, distance, static_cast<WORD>(origin));
    }

    DWORD size(LPDWORD) override { return fail(ERROR_NOT_SUPPORTED, INVALID_FILE_SIZE); }

  private:
    // Call this with callGuard held and keep it through the driver call, otherwise the answer can
    // be out of date before the driver is entered.
    bool usable() const {
        if (driver_->active && !closed_) return true;
        SetLastError(ERROR_DEVICE_REMOVED);
        return false;
    }

    // Turns a driver's byte count into a BOOL: 12 gives TRUE with 12 stored in count, and 0 is a
    // success too. 0xFFFFFFFF gives FALSE and leaves count and the last error untouched.
    static BOOL counted(DWORD result, LPDWORD count) {
        if (result == 0xFFFFFFFFu) return FALSE;
        if (count != nullptr) *count = result;
        return TRUE;
    }

    std::shared_ptr<Driver> driver_;
    DWORD context_;
    // Atomic because calls that share callGuard may read it while onClose sets it.
    std::atomic<bool> closed_ = false;
};

// The object behind the handle that ActivateDeviceEx returns. DeactivateDevice looks it up by this
// type to get back to the driver.
struct Activation : KernelObject {
    explicit Activation(std::shared_ptr<Driver> d) : driver(std::move(d)) {}
    std::shared_ptr<Driver> driver;
};

// Asks for type and size first, then for the text. A missing value or one that is not REG_SZ gives
// false and leaves text as it was.
bool readString(HKEY key, LPCWSTR name, std::u16string& text) {
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return false;
    // The extra zeroed character ends the text even if the stored value has no terminator: 6 bytes
    // give room for 4 characters.
    std::vector<WCHAR> buffer(size / sizeof(WCHAR) + 1, 0);
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(buffer.data()),
                         &size) != ERROR_SUCCESS)
        return false;
    text = buffer.data();
    return true;
}

struct DriverKey {
    std::u16string prefix;
    std::u16string dll;
    // Stays 1 when the key has no "Index" value.
    DWORD index = 1;
};

// Reads "Prefix", "Dll" and "Index"; the error to report, or ERROR_SUCCESS.
DWORD readDriverKey(LPCWSTR keyPath, DriverKey& key) {
    HKEY opened = nullptr;
    const LONG result = RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath, 0, 0, &opened);
    if (result != ERROR_SUCCESS) return static_cast<DWORD>(result);
    DWORD index = 0;
    DWORD type = 0;
    DWORD size = sizeof index;
    const LONG indexResult =
        RegQueryValueExW(opened, u"Index", nullptr, &type, reinterpret_cast<LPBYTE>(&index), &size);
    // A missing value is accepted, but one that is there must be a DWORD from 0 to 9, since the
    // device name has room for one digit.
    const bool indexGood = indexResult == ERROR_FILE_NOT_FOUND ||
                           (indexResult == ERROR_SUCCESS && type == REG_DWORD && index <= 9);
    if (indexResult == ERROR_SUCCESS) key.index = index;
    // The checks end in one flag instead of early returns, so that the key is closed whatever they
    // find.
    const bool good = readString(opened, u"Prefix", key.prefix) && key.prefix.size() == 3 &&
                      readString(opened, u"Dll", key.dll) && !key.dll.empty() && indexGood;
    RegCloseKey(opened);
    return good ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
}

// Prefix "ABC" and suffix "_Open" look up "ABC_Open". The prefix is used as the key spells it, not
// in upper case, and the result is null when there is no such symbol.
void* entryPoint(void* library, const std::u16string& prefix, const char* suffix) {
    return dlsym(library, (toUtf8(prefix) + suffix).c_str());
}

bool loadingRefused() {
    std::lock_guard lock(manager().mutex);
    return manager().refuseLoading;
}

// Loads the library and finds its entry points; the error to report, or ERROR_SUCCESS.
DWORD loadLibrary(const DriverKey& key, Driver& driver) {
    // A bare name such as "abc.dll" becomes "\Windows\abc.dll", while a name with a backslash is
    // taken as a full device path.
    const std::u16string devicePath =
        key.dll.find(u'\\') == std::u16string::npos ? u"\\Windows\\" + key.dll : key.dll;
    const HostPath file = DeviceFolder::resolve(devicePath);
    std::error_code failed;
    if (!file.ok() || !std::filesystem::is_regular_file(file.path, failed))
        return ERROR_MOD_NOT_FOUND;
    // Tested after the file check, so the message appears only for a library that exists. The
    // caller gets the same error as for a missing one.
    if (loadingRefused()) {
        NKDbgPrintfW(u"DEVICE: cannot load %s: the host refuses to load it\r\n",
                     devicePath.c_str());
        return ERROR_MOD_NOT_FOUND;
    }
    // RTLD_NOW makes an unresolved symbol fail here instead of during a later driver call.
    // RTLD_LOCAL keeps one driver's symbols from satisfying another's references.
    driver.library = dlopen(file.path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (driver.library == nullptr) {
        NKDbgPrintfW(u"DEVICE: cannot load %s: %S\r\n", devicePath.c_str(), dlerror());
        return ERROR_MOD_NOT_FOUND;
    }
    auto& e = driver.entry;
    e.dllMain = reinterpret_cast<DllMainEntry>(dlsym(driver.library, "DllMain"));
    e.init = reinterpret_cast<InitEntry>(entryPoint(driver.library, key.prefix, "_Init"));
    e.deinit = reinterpret_cast<ContextEntry>(entryPoint(driver.library, key.prefix, "_Deinit"));
    e.open = reinterpret_cast<OpenEntry>(entryPoint(driver.library, key.prefix, "_Open"));
    e.close = reinterpret_cast<ContextEntry>(entryPoint(driver.library, key.prefix, "_Close"));
    e.ioControl =
        reinterpret_cast<IoControlEntry>(entryPoint(driver.library, key.prefix, "_IOControl"));
    e.read = reinterpret_cast<ReadEntry>(entryPoint(driver.library, key.prefix, "_Read"));
    e.write = reinterpret_cast<WriteEntry>(entryPoint(driver.library, key.prefix, "_Write"));
    e.seek = reinterpret_cast<SeekEntry>(entryPoint(driver.library, key.prefix, "_Seek"));
    if (e.init == nullptr || e.deinit == nullptr || e.open == nullptr || e.close == nullptr ||
        e.ioControl == nullptr) {
        // DllMain has not been called yet, so the library is closed directly. Going through unload
        // would send a detach without an attach.
        dlclose(driver.library);
        return ERROR_PROC_NOT_FOUND;
    }
    return ERROR_SUCCESS;
}

void forgetModule(void* library) {
    std::lock_guard lock(manager().mutex);
    manager().modules.erase(library);
}

// The detach call needs the code still mapped and the module still listed. The entry then goes
// before dlclose, so that the table does not name a closed library.
void unload(Driver& driver) {
    if (driver.entry.dllMain != nullptr)
        driver.entry.dllMain(driver.library, DLL_PROCESS_DETACH, nullptr);
    forgetModule(driver.library);
    dlclose(driver.library);
}

// Attaches the library and initialises the device; the error to report, or ERROR_SUCCESS.
DWORD start(Driver& driver, LPCWSTR keyPath, LPCVOID context) {
    {
        // Listed before DllMain runs, because a driver may call DisableThreadLibraryCalls while it
        // attaches, and that call fails for an unlisted module.
        std::lock_guard lock(manager().mutex);
        manager().modules[driver.library] = false;
    }
    if (driver.entry.dllMain != nullptr &&
        !driver.entry.dllMain(driver.library, DLL_PROCESS_ATTACH, nullptr)) {
        // A refused attach is still followed by DLL_PROCESS_DETACH, which unload sends.
        unload(driver);
        return ERROR_DLL_INIT_FAILED;
    }
    driver.deviceContext = driver.entry.init(keyPath, context);
    if (driver.deviceContext == 0) {
        unload(driver);
        return ERROR_GEN_FAILURE;
    }
    return ERROR_SUCCESS;
}

// The listener runs with listenerMutex held, and its callers hold lifecycle too. It must therefore
// not replace itself or activate or deactivate a device, but it may ask for activeDevices.
void tellListener() {
    std::lock_guard lock(manager().listenerMutex);
    if (manager().listener) manager().listener(manager().listenerContext);
}

}  // namespace

// Once this returns, the previous listener is not running and its context is no longer used. A
// null listener turns the notices off.
void DeviceManager::setChangeListener(ChangeListener listener, void* context) {
    std::lock_guard lock(manager().listenerMutex);
    manager().listener = listener;
    manager().listenerContext = context;
}

std::size_t DeviceManager::activeDevices() {
    std::lock_guard lock(manager().mutex);
    return manager().devices.size();
}

// Also false for a module that this manager has not loaded or has already unloaded.
bool DeviceManager::threadCallsDisabled(HMODULE module) {
    std::lock_guard lock(manager().mutex);
    const auto found = manager().modules.find(module);
    return found != manager().modules.end() && found->second;
}

// Affects later activations only; devices that are already active keep working.
void DeviceManager::refuseLoading(bool refuse) {
    std::lock_guard lock(manager().mutex);
    manager().refuseLoading = refuse;
}

namespace {

// Finds the driver under mutex and releases that before it waits for callGuard or enters PFX_Open,
// so a slow driver does not hold up the device table.
HANDLE openStreamDevice(std::u16string_view name, DWORD access, DWORD shareMode) {
    std::shared_ptr<Driver> driver;
    {
        std::lock_guard lock(manager().mutex);
        const auto found = manager().devices.find(upper(name));
        if (found != manager().devices.end()) driver = found->second;
    }
    if (!driver) return fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
    std::shared_lock guard(driver->callGuard);
    // A deactivation may have finished between the lookup and the lock, and the library is then
    // gone.
    if (!driver->active) return fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
    // Cleared so that a PFX_Open which fails without setting an error is reported as
    // ERROR_GEN_FAILURE and not with an older, unrelated code.
    SetLastError(ERROR_SUCCESS);
    const DWORD context = driver->entry.open(driver->deviceContext, access, shareMode);
    if (context == 0) {
        if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_GEN_FAILURE);
        return INVALID_HANDLE_VALUE;
    }
    auto open = std::make_shared<DeviceOpen>(driver, context);
    {
        // callGuard has been held since before PFX_Open, so a deactivation cannot slip in between
        // and miss this open.
        std::lock_guard lock(driver->opensMutex);
        driver->opens.push_back(open.get());
    }
    return openHandle(std::move(open));
}

}  // namespace
}  // namespace platform

// Nothing is entered in the device table until PFX_Init has succeeded, so a failed activation
// leaves no name behind and no open can reach a device that is still starting.
extern "C" HANDLE ActivateDeviceEx(LPCWSTR keyPath, const REGINI*, DWORD overrideCount,
                                   LPVOID context) {
    using namespace platform;
    if (keyPath == nullptr) return fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
    if (overrideCount != 0) return fail(ERROR_NOT_SUPPORTED, INVALID_HANDLE_VALUE);
    std::lock_guard lifecycle(manager().lifecycle);
    DriverKey key;
    if (const DWORD error = readDriverKey(keyPath, key); error != ERROR_SUCCESS)
        return fail(error, INVALID_HANDLE_VALUE);
    auto driver = std::make_shared<Driver>();
    // Prefix "abc" with index 1 gives "ABC1:".
    driver->name = upper(key.prefix) + static_cast<char16_t>(u'0' + key.index) + u":";
    {
        std::lock_guard lock(manager().mutex);
        // mutex is released after this check, but lifecycle stays held, so no other activation can
        // take the name while the library loads.
        if (manager().devices.count(driver->name) != 0)
            return fail(ERROR_DEVICE_IN_USE, INVALID_HANDLE_VALUE);
    }
    if (const DWORD error = loadLibrary(key, *driver); error != ERROR_SUCCESS)
        return fail(error, INVALID_HANDLE_VALUE);
    if (const DWORD error = start(*driver, keyPath, context); error != ERROR_SUCCESS)
        return fail(error, INVALID_HANDLE_VALUE);
    {
        std::lock_guard lock(manager().mutex);
        manager().devices[driver->name] = driver;
    }
    // From now on CreateFileW on "PFXn:" reaches the devices activated here.
    setStreamDeviceOpener(openStreamDevice);
    HANDLE handle = openHandle(std::make_shared<Activation>(std::move(driver)));
    // Comes after the table entry, so a listener that asks for activeDevices sees the new device
    // counted.
    tellListener();
    return handle;
}

extern "C" BOOL DeactivateDevice(HANDLE activation) {
    using namespace platform;
    std::lock_guard lifecycle(manager().lifecycle);
    auto activated = objectAs<Activation>(activation);
    if (!activated) return fail(ERROR_INVALID_HANDLE, FALSE);
    // activated keeps the Driver alive to the end of the function, after the table entry and the
    // handle are gone.
    auto& driver = *activated->driver;
    {
        std::lock_guard lock(manager().mutex);
        // Removed first, so that new opens by name already fail while the lock below waits for
        // running calls.
        manager().devices.erase(driver.name);
    }
    {
        // Waits until no call is inside the driver, so a driver's own entry points must not
        // deactivate their device.
        std::unique_lock guard(driver.callGuard);
        driver.active = false;
        // Handles the program still holds stay valid as objects, but from now on their calls fail
        // with ERROR_DEVICE_REMOVED.
        for (DeviceOpen* open : driver.opens) open->closeForDeactivation();
        driver.opens.clear();
        driver.entry.deinit(driver.deviceContext);
        unload(driver);
    }
    closeHandle(activation);
    tellListener();
    return TRUE;
}

extern "C" BOOL DeviceIoControl(HANDLE device, DWORD code, LPVOID in, DWORD inSize, LPVOID out,
                                DWORD outSize, LPDWORD returned, LPOVERLAPPED) {
    auto open = platform::objectAs<platform::DeviceOpen>(device);
    // Only handles made by openStreamDevice carry a DeviceOpen, so an activation handle is refused
    // here.
    if (!open) return platform::fail(ERROR_INVALID_HANDLE, FALSE);
    return open->ioControl(code, in, inSize, out, outSize, returned);
}

// Only records the request, which threadCallsDisabled then reports. It is accepted from the
// library's attach call until its unloading.
extern "C" BOOL DisableThreadLibraryCalls(HMODULE module) {
    auto& m = platform::manager();
    std::lock_guard lock(m.mutex);
    const auto found = m.modules.find(module);
    if (found == m.modules.end()) return platform::fail(ERROR_INVALID_HANDLE, FALSE);
    found->second = true;
    return TRUE;
}

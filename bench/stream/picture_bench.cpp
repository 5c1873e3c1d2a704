// Boot picture updates through the device manager, the way the program sends them: the real
// quorvel.dll loaded from a temporary device folder, DeviceIoControl on "QRV1:", an in-memory
// chip of each ECC mode. Measures host time and MB/s of picture bytes for the write request
// (set-up, block search, 38 erases and marks, sector writes) and the read request.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <windows.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/qrv_protocol.h"
#include "platform/board.h"
#include "platform/debug_log.h"
#include "platform/device_folder.h"
#include "platform/registry.h"

namespace {

namespace fs = std::filesystem;
namespace hw = platform::hw;

// 4,980,736 bytes, the larger of the two sizes measured.
constexpr DWORD kFullCapacity = 38 * 64 * 2048;
// 8 bytes and then 240 x 287 pixels of two bytes each: 137,768 bytes.
constexpr DWORD kPicture240x287 = 8 + 240 * 287 * 2;

// A REG_SZ length is in bytes and includes the terminating null, so "QRV" is stored as (3 + 1) * 2
// = 8 bytes.
void setString(HKEY key, LPCWSTR name, const std::u16string& text) {
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
}

// The driver installed on a fresh chip for the length of one benchmark.
class InstalledDriver {
  public:
    // The order matters: the chip, the device folder holding the DLL and the registry key must be
    // ready before ActivateDeviceEx, which finds the driver through them. The process id in the
    // folder name keeps benchmarks running at the same time apart.
    explicit InstalledDriver(const hw::ChipType& chip)
        : root_(fs::temp_directory_path() / ("tindral-bench-" + std::to_string(::getpid()))) {
        hw::Board::instance().reset(chip);
        fs::create_directories(root_ / "Windows");
        fs::copy_file(QUORVEL_LIBRARY, root_ / "Windows" / "quorvel.dll",
                      fs::copy_options::overwrite_existing);
        platform::DeviceFolder::setRoot(root_);
        platform::Registry::reset();
        HKEY key = nullptr;
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Drivers\\BuiltIn\\QRV", 0, u"", 0, 0, nullptr, &key,
                        nullptr);
        setString(key, u"Prefix", u"QRV");
        setString(key, u"Dll", u"quorvel.dll");
        // Prefix and index together form the device name opened below, "QRV1:".
        const DWORD index = 1;
        RegSetValueExW(key, u"Index", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&index), 4);
        RegCloseKey(key);
        activation_ = ActivateDeviceEx(u"Drivers\\BuiltIn\\QRV", nullptr, 0, nullptr);
        // A failure isn't thrown; it stays in `device_` as INVALID_HANDLE_VALUE, and callers ask
        // ready() before sending requests.
        device_ = CreateFileW(u"QRV1:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    }
    // Undoes the installation in reverse: the handle is closed before the driver is deactivated,
    // and the folder is removed last because the driver's DLL lies in it.
    ~InstalledDriver() {
        CloseHandle(device_);
        DeactivateDevice(activation_);
        platform::DeviceFolder::setRoot({});
        fs::remove_all(root_);
    }
    bool ready() const { return device_ != INVALID_HANDLE_VALUE; }

    BOOL write(std::vector<BYTE>& bytes) {
        return DeviceIoControl(device_, IOCTL_QRV_WRITE_PICTURE, bytes.data(),
                               static_cast<DWORD>(bytes.size()), nullptr, 0, nullptr, nullptr);
    }
    // The buffer's size sets how many bytes are requested, so the caller sizes it beforehand.
    BOOL read(std::vector<BYTE>& bytes) {
        return DeviceIoControl(device_, IOCTL_QRV_READ_PICTURE, nullptr, 0, bytes.data(),
                               static_cast<DWORD>(bytes.size()), nullptr, nullptr);
    }

  private:
    fs::path root_;
    // As a member it is constructed before the driver is loaded and destroyed after it is
    // unloaded.
    platform::DebugCapture quiet_;
    HANDLE activation_ = INVALID_HANDLE_VALUE;
    HANDLE device_ = INVALID_HANDLE_VALUE;
};

// Argument 1 selects the first chip and any other value, here 4, the second.
const hw::ChipType& chipOf(const benchmark::State& state) {
    return state.range(0) == 1 ? hw::kChipEcDa : hw::kChip2cAa90;
}

// Seeding with the length gives the same bytes for the same size in each run, so results stay
// comparable.
std::vector<BYTE> pictureBytes(DWORD length) {
    std::mt19937 random(length);
    std::vector<BYTE> bytes(length);
    for (auto& b : bytes) b = static_cast<BYTE>(random());
    return bytes;
}

// Installation is outside the timing. Iterations share one chip, so from the second on a write
// replaces the picture written before it.
void BM_WritePicture(benchmark::State& state) {
    InstalledDriver driver(chipOf(state));
    auto bytes = pictureBytes(static_cast<DWORD>(state.range(1)));
    // An error set before the loop makes it run zero times, so no write reaches an invalid handle.
    if (!driver.ready()) state.SkipWithError("driver not installed");
    for (auto _ : state) {
        if (!driver.write(bytes)) state.SkipWithError("write failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(1));
}

void BM_ReadPicture(benchmark::State& state) {
    InstalledDriver driver(chipOf(state));
    auto bytes = pictureBytes(static_cast<DWORD>(state.range(1)));
    std::vector<BYTE> back(bytes.size());
    // The one untimed write gives the reads known content; it is not attempted when the driver
    // isn't ready.
    if (!driver.ready() || !driver.write(bytes)) state.SkipWithError("write failed");
    for (auto _ : state) {
        if (!driver.read(back)) state.SkipWithError("read failed");
    }
    // Compared once after the loop, which keeps the check out of the measured time; it covers the
    // last read.
    if (back != bytes) state.SkipWithError("read back differs");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(1));
}

// Arguments: ECC bits of the chip model, picture bytes.
void pictureSizes(benchmark::internal::Benchmark* bench) {
    // The names follow the order of state.range(): 0 is the ECC bits, 1 the byte count. Two chips
    // by two sizes make four runs for each benchmark, such as {4, 137768}.
    bench->ArgNames({"ecc", "bytes"});
    for (int ecc : {1, 4})
        for (int bytes : {static_cast<int>(kPicture240x287), static_cast<int>(kFullCapacity)})
            bench->Args({ecc, bytes});
    bench->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_WritePicture)->Apply(pictureSizes);
BENCHMARK(BM_ReadPicture)->Apply(pictureSizes);

}  // namespace

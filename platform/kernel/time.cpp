// Sleep and GetTickCount. The tick count is milliseconds since the platform library was loaded,
// wrapping after 49.7 days as on the device.
#include <chrono>
#include <thread>

#include "windows.h"

namespace {
const auto platformStart = std::chrono::steady_clock::now();
}

extern "C" void Sleep(DWORD milliseconds) {
    if (milliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    if (milliseconds == INFINITE) {
        for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

extern "C" DWORD GetTickCount() {
    const auto elapsed = std::chrono::steady_clock::now() - platformStart;
    return static_cast<DWORD>(
        std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

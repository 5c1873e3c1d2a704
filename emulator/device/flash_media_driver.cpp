/*
 * Keeps the flash driver open for an object's lifetime, with one release path for both failed
 * construction and destruction.
 */
#include "device/flash_media_driver.h"

#include <stdexcept>

#include "fmd/operations/free_block_scan.h"

namespace emulator {

FlashMediaDriver::FlashMediaDriver() : handle_(FMD_Init(nullptr, nullptr, nullptr)) {
    if (handle_ == nullptr || !FMD_GetInfo(&info_)) {
        // A constructor that throws gets no destructor call, so it must clean up here.
        release();
        throw std::runtime_error("the driver cannot be set up on this chip (FMD_Init failed)");
    }
}

FlashMediaDriver::~FlashMediaDriver() { release(); }

void FlashMediaDriver::release() {
    releaseFreeBlockScan();
    if (handle_ != nullptr) FMD_Deinit(handle_);
    handle_ = nullptr;
}

}  // namespace emulator

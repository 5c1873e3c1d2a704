// The kernel's handle table. Every kernel object the stand-in hands out (events, threads, files,
// devices, stores, snapshots, processes) is a KernelObject registered here; a HANDLE is a small
// number that cannot be dereferenced, so a stale or foreign handle is refused, never followed.
#pragma once

#include <memory>

#include "../ce_types.h"

namespace platform {

class CE_EXPORT KernelObject {
  public:
    virtual ~KernelObject();
    // Called when the last handle to the object is closed.
    virtual void onClose() {}
};

// Registers an object and returns its new handle.
CE_EXPORT HANDLE openHandle(std::shared_ptr<KernelObject> object);
// A second handle to the same object (the object is closed when both are).
CE_EXPORT HANDLE duplicateHandle(HANDLE handle);
// The object behind a handle, or null when the handle is not open.
CE_EXPORT std::shared_ptr<KernelObject> objectOf(HANDLE handle);
// Closes a handle; false when it was not open.
CE_EXPORT bool closeHandle(HANDLE handle);
// Handles currently open (for leak checks in tests).
CE_EXPORT std::size_t openHandleCount();

template <typename T>
std::shared_ptr<T> objectAs(HANDLE handle) {
    return std::dynamic_pointer_cast<T>(objectOf(handle));
}

}  // namespace platform

// The handle table: HANDLE values are small numbers (multiples of 4 from 0x100 on) mapped to
// kernel objects. An object is told it is closed when its last handle goes.
#include <map>
#include <mutex>

#include "platform/handles.h"
#include "windows.h"

namespace platform {
namespace {

// Maps handle values to shared kernel objects and counts the handles on each object, all under one
// mutex. Opening and duplicating both insert a fresh value and raise the object's count; closing
// removes the value, and the close that brings the count to zero runs onClose. Lookups return
// shared ownership, so an object one thread has found stays alive when another closes its handle.
struct Table {
    std::mutex mutex;
    std::map<std::uintptr_t, std::shared_ptr<KernelObject>> objects;
    std::map<const KernelObject*, int> handlesPerObject;
    std::uintptr_t next = 0x100;
};

Table& table() {
    static Table instance;
    return instance;
}

HANDLE insertLocked(Table& t, std::shared_ptr<KernelObject> object) {
    // Values count up, 0x100 and then 0x104, and closing a handle does not give its value back.
    const std::uintptr_t value = t.next;
    t.next += 4;
    // Counted first, because the move on the next line empties the pointer.
    ++t.handlesPerObject[object.get()];
    t.objects.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

}  // namespace

KernelObject::~KernelObject() = default;

HANDLE openHandle(std::shared_ptr<KernelObject> object) {
    if (!object) return nullptr;
    auto& t = table();
    std::lock_guard lock(t.mutex);
    return insertLocked(t, std::move(object));
}

HANDLE duplicateHandle(HANDLE handle) {
    auto& t = table();
    std::lock_guard lock(t.mutex);
    auto found = t.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    if (found == t.objects.end()) return nullptr;
    return insertLocked(t, found->second);
}

std::shared_ptr<KernelObject> objectOf(HANDLE handle) {
    auto& t = table();
    std::lock_guard lock(t.mutex);
    auto found = t.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    return found == t.objects.end() ? nullptr : found->second;
}

bool closeHandle(HANDLE handle) {
    std::shared_ptr<KernelObject> object;
    bool last = false;
    {
        auto& t = table();
        std::lock_guard lock(t.mutex);
        auto found = t.objects.find(reinterpret_cast<std::uintptr_t>(handle));
        if (found == t.objects.end()) return false;
        // Kept in a local past the erase, so that onClose has a live object and the table's
        // reference is dropped outside the lock.
        object = std::move(found->second);
        t.objects.erase(found);
        auto count = t.handlesPerObject.find(object.get());
        // With two handles to one object, the first close leaves 1 and the second reaches 0.
        if (--count->second == 0) {
            t.handlesPerObject.erase(count);
            last = true;
        }
    }
    // Outside the table lock: closing a device calls back into driver code.
    if (last) object->onClose();
    return true;
}

std::size_t openHandleCount() {
    auto& t = table();
    std::lock_guard lock(t.mutex);
    // A duplicate counts separately from its original.
    return t.objects.size();
}

}  // namespace platform

extern "C" BOOL CloseHandle(HANDLE handle) {
    if (!platform::closeHandle(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

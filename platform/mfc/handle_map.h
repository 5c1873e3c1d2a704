// The maps from handles to framework objects. A permanent entry is an object that owns its
// handle (attached); a temporary entry is made by FromHandle for a handle that no object owns,
// never owns the handle, and is dropped once the handle is gone (checked whenever a new
// temporary is made) or when the framework lets it go (ReleaseDC). Safe across threads.
#pragma once

#include <map>
#include <memory>
#include <mutex>

template <typename Handle, typename Object>
class HandleMap {
  public:
    struct Traits {
        bool (*alive)(Handle);           // the handle still names a live platform object
        void (*adopt)(Object&, Handle);  // stores the handle in a new temporary
        void (*release)(Object&);        // clears it before the temporary is deleted
    };

    explicit HandleMap(Traits traits) : traits_(traits) {}

    void attach(Handle handle, Object* object) {
        std::lock_guard lock(mutex_);
        permanent_[handle] = object;
    }

    void detach(Handle handle, const Object* object) {
        std::lock_guard lock(mutex_);
        const auto found = permanent_.find(handle);
        if (found != permanent_.end() && found->second == object) permanent_.erase(found);
    }

    Object* permanent(Handle handle) const {
        std::lock_guard lock(mutex_);
        const auto found = permanent_.find(handle);
        return found == permanent_.end() ? nullptr : found->second;
    }

    // The permanent object for `handle` if it is a `Wanted`, else a temporary `Wanted`.
    template <typename Wanted>
    Wanted* fromHandle(Handle handle) {
        if (handle == nullptr) return nullptr;
        std::lock_guard lock(mutex_);
        if (const auto found = permanent_.find(handle); found != permanent_.end())
            if (auto* wanted = dynamic_cast<Wanted*>(found->second)) return wanted;
        if (const auto found = temporary_.find(handle); found != temporary_.end())
            if (auto* wanted = dynamic_cast<Wanted*>(found->second.get())) return wanted;
        pruneLocked();
        auto temporary = std::make_unique<Wanted>();
        traits_.adopt(*temporary, handle);
        Wanted* result = temporary.get();
        dropLocked(handle);
        temporary_[handle] = std::move(temporary);
        return result;
    }

    void dropTemporary(Handle handle) {
        std::lock_guard lock(mutex_);
        dropLocked(handle);
    }

  private:
    void dropLocked(Handle handle) {
        const auto found = temporary_.find(handle);
        if (found == temporary_.end()) return;
        traits_.release(*found->second);
        temporary_.erase(found);
    }

    void pruneLocked() {
        for (auto it = temporary_.begin(); it != temporary_.end();) {
            if (traits_.alive(it->first)) {
                ++it;
            } else {
                traits_.release(*it->second);
                it = temporary_.erase(it);
            }
        }
    }

    Traits traits_;
    mutable std::mutex mutex_;
    std::map<Handle, Object*> permanent_;
    std::map<Handle, std::unique_ptr<Object>> temporary_;
};

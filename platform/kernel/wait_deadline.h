// Waiting on a condition variable for a kernel timeout in milliseconds (INFINITE: no limit).
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "windows.h"

namespace platform {

template <typename Predicate>
bool waitFor(std::condition_variable& condition, std::unique_lock<std::mutex>& lock,
             DWORD milliseconds, Predicate done) {
    if (milliseconds == INFINITE) {
        condition.wait(lock, done);
        return true;
    }
    return condition.wait_for(lock, std::chrono::milliseconds(milliseconds), done);
}

}  // namespace platform

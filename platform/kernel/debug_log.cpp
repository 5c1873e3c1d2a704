// Kernel debug output. NKDbgPrintfW formats with the wide formatter and hands the text to the
// sink: kept in memory while a listener is attached, otherwise handed to the host's writer or
// written to standard error, as UTF-8.
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/debug_log.h"
#include "platform/text.h"
#include "windows.h"

namespace platform {
namespace {

// Routes kernel debug text to one destination, using process-wide state behind a single mutex.
// NKDbgPrintfW formats and converts the text before it takes the lock, then checks muting first, a
// listener second and a writer third, with standard error as the fallback. The kept text starts
// empty whenever listening begins or ends.
struct Sink {
    std::mutex mutex;
    bool listening = false;
    bool muted = false;
    std::string kept;
    std::function<void(std::string_view)> writer;
};

Sink& sink() {
    static Sink instance;
    return instance;
}

}  // namespace

void DebugLog::listen() {
    std::lock_guard lock(sink().mutex);
    sink().listening = true;
    sink().kept.clear();
}

void DebugLog::stopListening() {
    std::lock_guard lock(sink().mutex);
    sink().listening = false;
    sink().kept.clear();
}

void DebugLog::writeTo(std::function<void(std::string_view)> writer) {
    std::lock_guard lock(sink().mutex);
    // An empty function brings back standard error, since the print path tests the writer before
    // calling it.
    sink().writer = std::move(writer);
}

std::string DebugLog::text() {
    std::lock_guard lock(sink().mutex);
    return sink().kept;
}

void DebugLog::clear() {
    std::lock_guard lock(sink().mutex);
    sink().kept.clear();
}

void DebugLog::mute(bool muted) {
    std::lock_guard lock(sink().mutex);
    sink().muted = muted;
}

std::size_t DebugLog::count(const std::string& fragment) {
    // An empty fragment would match at the same position again and again, and the loop would not
    // end.
    if (fragment.empty()) return 0;
    std::lock_guard lock(sink().mutex);
    std::size_t found = 0;
    // Matches do not overlap: "aa" counts once in "aaa", because the search resumes at index 2.
    for (auto at = sink().kept.find(fragment); at != std::string::npos;
         at = sink().kept.find(fragment, at + fragment.size())) {
        ++found;
    }
    return found;
}

}  // namespace platform

extern "C" void NKDbgPrintfW(LPCWSTR format, ...) {
    if (format == nullptr) return;
    char16_t buffer[1024];
    va_list args;
    va_start(args, format);
    FormatWideV(buffer, sizeof buffer / sizeof buffer[0], format, args);
    va_end(args);
    const std::string utf8 = platform::toUtf8(buffer);

    auto& s = platform::sink();
    std::lock_guard lock(s.mutex);
    if (s.muted) return;
    if (s.listening) {
        s.kept += utf8;
    } else if (s.writer) {
        // Called with the mutex held, so a writer must not print or call DebugLog: the mutex is
        // not recursive.
        s.writer(utf8);
    } else {
        std::fwrite(utf8.data(), 1, utf8.size(), stderr);
        std::fflush(stderr);
    }
}

// Host-side view of the kernel debug output. While a listener is attached (tests do this), every
// NKDbgPrintfW line is kept in memory to be read and cleared; otherwise it goes to the writer the
// host set (the emulator's log file or its labelled standard error), or to standard error, as
// UTF-8.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "../ce_types.h"

namespace platform {

class CE_EXPORT DebugLog {
  public:
    // Starts keeping the output in memory (and stops writing it to standard error).
    static void listen();
    // Where the output goes while nobody listens: each piece of text as printed, in order, one
    // call at a time. An empty writer goes back to standard error.
    static void writeTo(std::function<void(std::string_view)> writer);
    // Goes back to standard error and drops what was kept.
    static void stopListening();
    // Everything printed since listen() or the last clear(), as UTF-8.
    static std::string text();
    static void clear();
    // Number of times `fragment` occurs in text().
    static std::size_t count(const std::string& fragment);
    static bool contains(const std::string& fragment) { return count(fragment) > 0; }
    // While muted, the output goes nowhere, not even to a listener: for work the host does with
    // the driver's code that is no part of the device's run.
    static void mute(bool muted);
};

// Mutes the output for the scope.
class DebugSilence {
  public:
    DebugSilence() { DebugLog::mute(true); }
    ~DebugSilence() { DebugLog::mute(false); }
    DebugSilence(const DebugSilence&) = delete;
    DebugSilence& operator=(const DebugSilence&) = delete;
};

// RAII listener for one test: listens on construction, stops on destruction.
class DebugCapture {
  public:
    DebugCapture() { DebugLog::listen(); }
    ~DebugCapture() { DebugLog::stopListening(); }
    DebugCapture(const DebugCapture&) = delete;
    DebugCapture& operator=(const DebugCapture&) = delete;
    std::string text() const { return DebugLog::text(); }
    void clear() { DebugLog::clear(); }
    std::size_t count(const std::string& fragment) const { return DebugLog::count(fragment); }
    bool contains(const std::string& fragment) const { return DebugLog::contains(fragment); }
};

}  // namespace platform

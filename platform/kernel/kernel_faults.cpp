// One-shot failure switches for the kernel services a driver sets itself up with.
#include <mutex>
#include <optional>

#include "fault_switches.h"
#include "platform/kernel_faults.h"

namespace platform {
namespace {

// Holds failure requests that are used up by the first query that matches them. KernelFaults sets
// a switch, and the matching take function reports it and clears it in one locked step, so one
// request yields one failure. Nothing is counted: setting a switch twice before it is taken still
// gives a single failure. One mutex covers all the switches.
struct Switches {
    std::mutex mutex;
    std::optional<ULONG> mappingBase;
    bool sysIntr = false;
    bool clockQuery = false;
    bool interruptInitialize = false;
    bool unnamedEvent = false;
    bool namedEvent = false;
};

Switches& switches() {
    static auto* instance = new Switches;  // never destroyed: threads may still ask at exit
    return *instance;
}

void arm(bool Switches::*flag) {
    auto& s = switches();
    std::lock_guard lock(s.mutex);
    s.*flag = true;
}

// Reading and clearing share one lock, so when two threads ask at once only one of them gets true.
bool take(bool Switches::*flag) {
    auto& s = switches();
    std::lock_guard lock(s.mutex);
    const bool armed = s.*flag;
    s.*flag = false;
    return armed;
}

}  // namespace

void KernelFaults::failMapping(ULONG physicalBase) {
    auto& s = switches();
    std::lock_guard lock(s.mutex);
    s.mappingBase = physicalBase;
}

void KernelFaults::failSysIntrRequest() { arm(&Switches::sysIntr); }
void KernelFaults::failClockQuery() { arm(&Switches::clockQuery); }
void KernelFaults::failInterruptInitialize() { arm(&Switches::interruptInitialize); }
void KernelFaults::failUnnamedEvent() { arm(&Switches::unnamedEvent); }
void KernelFaults::failNamedEvent() { arm(&Switches::namedEvent); }

void KernelFaults::clear() {
    auto& s = switches();
    std::lock_guard lock(s.mutex);
    s.mappingBase.reset();
    s.sysIntr = s.clockQuery = s.interruptInitialize = false;
    s.unnamedEvent = s.namedEvent = false;
}

namespace faults {

bool takeMappingFailure(ULONG physicalBase) {
    auto& s = switches();
    std::lock_guard lock(s.mutex);
    // An empty optional is unequal to every ULONG, so an unset switch never matches, not even for
    // base 0. A request for another base returns false and leaves the switch set for its own.
    if (s.mappingBase != physicalBase) return false;
    s.mappingBase.reset();
    return true;
}

bool takeSysIntrFailure() { return take(&Switches::sysIntr); }
bool takeClockQueryFailure() { return take(&Switches::clockQuery); }
bool takeInterruptInitializeFailure() { return take(&Switches::interruptInitialize); }
bool takeEventFailure(bool named) {
    return take(named ? &Switches::namedEvent : &Switches::unnamedEvent);
}

}  // namespace faults
}  // namespace platform

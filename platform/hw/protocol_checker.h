// The protocol checker's record: every violation the chip model observed, in order; and the one
// rule that is not about bus cycles: the flash clock stays on while the flash disk is mounted,
// since the system's own flash driver serves it through the same controller.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/board.h"

namespace platform::hw {

class ProtocolChecker {
  public:
    // The description is formatted as by printf; the compiler checks the arguments.
    __attribute__((format(printf, 3, 4))) void report(ViolationKind kind, const char* format, ...) {
        char line[160];
        std::va_list values;
        va_start(values, format);
        std::vsnprintf(line, sizeof line, format, values);
        va_end(values);
        violations_.push_back({kind, line});
    }
    void clear() { violations_.clear(); }
    // The two inputs of the clock rule. A violation is recorded when either change leaves the
    // clock off with the flash disk mounted. The mount state is not the board's and survives
    // clear().
    void flashClockSwitched(bool on, ULONG value);
    void flashDiskMounted(bool mounted);
    const std::vector<Violation>& violations() const { return violations_; }
    std::size_t count(ViolationKind kind) const;

  private:
    std::vector<Violation> violations_;
    bool flashClockOn_ = true;
    bool flashDiskMounted_ = true;
};

}  // namespace platform::hw

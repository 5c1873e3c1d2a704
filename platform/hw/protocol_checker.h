// The protocol checker's record: every violation the chip model observed, in order.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/board.h"

namespace platform::hw {

class ProtocolChecker {
  public:
    void report(ViolationKind kind, const char* format, auto... values) {
        char line[160];
        std::snprintf(line, sizeof line, format, values...);
        violations_.push_back({kind, line});
    }
    void clear() { violations_.clear(); }
    const std::vector<Violation>& violations() const { return violations_; }
    std::size_t count(ViolationKind kind) const;

  private:
    std::vector<Violation> violations_;
};

}  // namespace platform::hw

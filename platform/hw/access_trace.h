// The board's access trace: one line per register access (window, offset, register, direction,
// value) and one per chip command or finished operation, written to a stream the host chose.
// Off (no stream) it costs one test per access.
#pragma once

#include <cstdio>
#include <ostream>

#include "platform/board.h"

namespace platform::hw {

class AccessTrace {
  public:
    void setStream(std::ostream* out) { out_ = out; }
    bool on() const { return out_ != nullptr; }

    void access(const char* window, ULONG offset, const char* name, bool write, ULONG value) {
        char line[96];
        std::snprintf(line, sizeof line, "%-6s %s 0x%03X %-14s 0x%08X\n", window, write ? "W" : "R",
                      offset, name, value);
        *out_ << line;
    }

    // A line of the chip's own: a command it took or an operation it finished.
    void chip(const char* format, auto... values) {
        char line[160];
        std::snprintf(line, sizeof line, format, values...);
        *out_ << "  nand: " << line << '\n';
    }

  private:
    std::ostream* out_ = nullptr;
};

}  // namespace platform::hw

// The board's traces, written to streams the host chose. The access trace: one line per
// register access (simulated time, window, offset, register, direction, value) and one per chip
// command or finished operation. The operation trace: one line per chip operation (start and
// end of its busy time, what and on which page or block, its result). Off (no stream) each costs
// one test per access or operation. A run of reads of one register that all give the same value
// (a driver polling a busy chip's status, the bytes of an erased page) is written as its first
// line and one line that counts the rest, so a trace keeps its size while the chip is busy.
#pragma once

#include <cstdio>
#include <ostream>

#include "nand_clock.h"
#include "platform/board.h"

namespace platform::hw {

class AccessTrace {
  public:
    explicit AccessTrace(const NandClock& clock) : clock_(clock) {}

    void setStream(std::ostream* out) {
        endRepeats();
        last_ = {};
        out_ = out;
    }
    bool on() const { return out_ != nullptr; }
    void setOperationStream(std::ostream* out) { operations_ = out; }
    bool operationsOn() const { return operations_ != nullptr; }

    // An access that started at `at`.
    void access(SimTime at, const char* window, ULONG offset, const char* name, bool write,
                ULONG value) {
        if (!write && window == last_.window && offset == last_.offset && value == last_.value) {
            ++repeats_;
            repeatAt_ = at;
            return;
        }
        endRepeats();
        last_ = write ? LastRead{} : LastRead{window, offset, value};
        char line[128];
        std::snprintf(line, sizeof line, "%s %-6s %s 0x%03X %-14s 0x%08X\n", time(at).text, window,
                      write ? "W" : "R", offset, name, value);
        *out_ << line;
    }

    // A line of the chip's own: a command it took or an operation it finished.
    void chip(const char* format, auto... values) {
        endRepeats();
        last_ = {};
        char line[160];
        std::snprintf(line, sizeof line, format, values...);
        *out_ << time(clock_.now()).text << "   nand: " << line << '\n';
    }

    void operation(SimTime start, SimTime end, const char* format, auto... values) {
        char line[160];
        // A format without values is taken as text, which Clang asks of a format it cannot see.
        if constexpr (sizeof...(values) == 0) {
            std::snprintf(line, sizeof line, "%s", format);
        } else {
            std::snprintf(line, sizeof line, format, values...);
        }
        *operations_ << time(start).text << " - " << time(end).text << "  " << line << '\n';
    }

    // Simulated time as microseconds with nanoseconds: "      1234.567 us".
    struct Time {
        char text[32];
    };
    static Time time(SimTime at) {
        Time t{};
        const SimTime ns = at / kPicosecondsPerNanosecond;
        std::snprintf(t.text, sizeof t.text, "%10llu.%03llu us",
                      static_cast<unsigned long long>(ns / 1000),
                      static_cast<unsigned long long>(ns % 1000));
        return t;
    }

  private:
    struct LastRead {
        const char* window = nullptr;
        ULONG offset = 0;
        ULONG value = 0;
    };

    void endRepeats() {
        if (repeats_ == 0) return;
        *out_ << time(repeatAt_).text << "   the same read " << repeats_ << " more times\n";
        repeats_ = 0;
    }

    const NandClock& clock_;
    std::ostream* out_ = nullptr;
    std::ostream* operations_ = nullptr;
    LastRead last_;
    unsigned long repeats_ = 0;
    SimTime repeatAt_ = 0;  // the last repeated read
};

}  // namespace platform::hw

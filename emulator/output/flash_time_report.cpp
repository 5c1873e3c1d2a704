/*
 * Reports the simulated time a NAND chip spent, as text lines or as a JSON object. Both forms of
 * the full report take their phases from flashPhases and their erase-to-program window from
 * withoutPicture, so they agree on what is counted. Times stay in SimTime until they are output,
 * where text is cut to microseconds and JSON to nanoseconds.
 */
#include "output/flash_time_report.h"

#include <cstdio>
#include <optional>

namespace emulator {
namespace {

namespace hw = platform::hw;

// The enumerator is the index, so `spent` must keep the order of OperationKind.
hw::SimTime spent(const hw::NandTime& time, hw::OperationKind kind) {
    return time.spent[static_cast<std::size_t>(kind)];
}

// The time from the first erase to the end of the last program after it, typical and at the
// datasheet maxima; none when nothing was erased or nothing programmed after.
struct Window {
    hw::SimTime typical;
    hw::SimTime atMaxima;
};

// With the first erase at 2 ms, the last program ending at 10 ms and 3 ms of extra time at the
// maxima, this gives 8 ms and 11 ms. A last program that ended before the first erase gives none,
// which also keeps the subtraction from going below zero.
std::optional<Window> withoutPicture(const hw::NandTime& time) {
    if (!time.firstEraseStart || !time.lastProgramEnd ||
        *time.lastProgramEnd < *time.firstEraseStart)
        return std::nullopt;
    const hw::SimTime typical = *time.lastProgramEnd - *time.firstEraseStart;
    return Window{typical, typical + time.slowerAtMaximaInWindow};
}

// Integer division drops the rest: 1999 ps become 1 ns.
std::uint64_t ns(hw::SimTime time) { return time / hw::kPicosecondsPerNanosecond; }

}  // namespace

// Spare reads made while erasing move from the walks to erase and mark, so they count once: of 5
// ms of spare reads with 2 ms while erasing, 3 ms stay in the walks. The values are positional and
// must follow the field order of FlashPhases.
FlashPhases flashPhases(const hw::NandTime& time) {
    using Kind = hw::OperationKind;
    return {
        spent(time, Kind::SetUp), spent(time, Kind::SpareRead) - time.spareReadsWhileErasing,
        spent(time, Kind::Erase) + spent(time, Kind::SpareProgram) + time.spareReadsWhileErasing,
        spent(time, Kind::PageProgram), spent(time, Kind::PageRead)};
}

// 1,005,900 ns are cut to 1005 us and give "1.005 ms"; %03 keeps the zeros after the point.
std::string milliseconds(hw::SimTime time) {
    const std::uint64_t us = ns(time) / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%llu.%03llu ms", static_cast<unsigned long long>(us / 1000),
                  static_cast<unsigned long long>(us % 1000));
    return text;
}

void printFlashTime(const hw::NandTime& time, std::ostream& out) {
    const FlashPhases phases = flashPhases(time);
    out << "flash time: " << milliseconds(time.now)
        << " on the device (bus and NAND chip; the CPU's own time is left out)\n"
        << "flash time by phase: set-up " << milliseconds(phases.setUp) << ", walks "
        << milliseconds(phases.walks) << ", erase and mark " << milliseconds(phases.eraseAndMark)
        << ", write " << milliseconds(phases.write) << ", read-back "
        << milliseconds(phases.readBack) << '\n';
    if (const auto window = withoutPicture(time)) {
        out << "flash time without a whole picture: " << milliseconds(window->typical)
            << ", first erase to last program (" << milliseconds(window->atMaxima)
            << " at the datasheet maxima)\n";
    } else {
        out << "flash time without a whole picture: none, nothing was erased and rewritten\n";
    }
}

void printReadTime(hw::SimTime time, std::ostream& out) {
    out << "flash time: " << milliseconds(time)
        << " to read on the device (bus and NAND chip; the CPU's own time is left out)\n";
}

void writeFlashTime(JsonWriter& json, const hw::NandTime& time) {
    const FlashPhases phases = flashPhases(time);
    json.key("flash_time").beginObject();
    json.key("total_ns").value(std::uint64_t{ns(time.now)});
    json.key("set_up_ns").value(std::uint64_t{ns(phases.setUp)});
    json.key("walks_ns").value(std::uint64_t{ns(phases.walks)});
    json.key("erase_and_mark_ns").value(std::uint64_t{ns(phases.eraseAndMark)});
    json.key("write_ns").value(std::uint64_t{ns(phases.write)});
    json.key("read_back_ns").value(std::uint64_t{ns(phases.readBack)});
    const auto window = withoutPicture(time);
    // Both window keys are written in every case, with null for no window, so a reader can tell
    // that from a time of 0.
    json.key("without_picture_ns");
    if (window)
        json.value(std::uint64_t{ns(window->typical)});
    else
        json.null();
    json.key("without_picture_at_maxima_ns");
    if (window)
        json.value(std::uint64_t{ns(window->atMaxima)});
    else
        json.null();
    json.key("cpu").value("left out");
    json.endObject();
}

}  // namespace emulator

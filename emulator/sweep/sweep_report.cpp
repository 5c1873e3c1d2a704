/*
 * Prints the verdicts of a sweep as text or as one JSON object, both with the sums from totals().
 * The sums cover every cut, while reasons and commands are given only for cuts whose held() is
 * false. The JSON form also lists when each cut came, whether it held or not. Entries keep the
 * order of the outcomes passed in.
 */
#include "sweep/sweep_report.h"

#include "output/json_writer.h"

namespace emulator {

SweepTotals totals(const std::vector<CutOutcome>& outcomes) {
    SweepTotals sum;
    for (const CutOutcome& outcome : outcomes) {
        ++sum.cuts;
        // The flag adds 1 when true and 0 when false.
        sum.recovered += outcome.recovered;
        sum.outsideChangedBytes += outcome.outsideChangedBytes;
        sum.identical += outcome.identical;
    }
    return sum;
}

void printSweepText(const std::vector<CutOutcome>& outcomes, std::ostream& out) {
    // The command comes first and the reason after a "#", which a shell takes as a comment, so the
    // whole line can be pasted to repeat the cut.
    for (const CutOutcome& outcome : outcomes)
        if (!outcome.held()) out << outcome.command << "  # " << outcome.reason << '\n';
    const SweepTotals sum = totals(outcomes);
    out << "sweep: " << sum.cuts << " cuts, " << sum.recovered << " recovered, "
        << sum.outsideChangedBytes << " bytes changed outside the area, " << sum.identical
        << " final images identical\n";
}

void printSweepJson(const std::vector<CutOutcome>& outcomes, std::ostream& out) {
    const SweepTotals sum = totals(outcomes);
    JsonWriter json;
    json.beginObject();
    // The braces make the compiler refuse a conversion that could lose part of the value.
    json.key("cuts").value(std::uint64_t{sum.cuts});
    json.key("recovered").value(std::uint64_t{sum.recovered});
    json.key("outside_changed_bytes").value(std::uint64_t{sum.outsideChangedBytes});
    json.key("identical").value(std::uint64_t{sum.identical});
    json.key("failures").beginArray();
    for (const CutOutcome& outcome : outcomes) {
        // When every cut held, the array is still written, but empty.
        if (outcome.held()) continue;
        json.beginObject();
        json.key("command").value(outcome.command);
        json.key("operation").value(std::uint64_t{outcome.cut.operation});
        json.key("mode").value(modeName(outcome.cut.mode));
        json.key("seed").value(std::uint64_t{outcome.cut.seed});
        json.key("reason").value(outcome.reason);
        json.key("changed_blocks").beginArray();
        // Empty for a cut that failed for another reason, such as a final image that differs.
        for (const BlockRun& run : outcome.outsideChangedBlocks) {
            json.beginObject();
            json.key("first").value(std::uint64_t{run.first});
            json.key("last").value(std::uint64_t{run.last});
            json.key("owner").value(ownerKey(run.use.owner));
            json.endObject();
        }
        json.endArray();
        json.endObject();
    }
    json.endArray();
    // When each cut came, in simulated time since the cut run's device came up.
    json.key("cut_times").beginArray();
    // Held cuts are included here, so the entries do not line up with those in "failures";
    // operation and mode tell which cut is meant. A cut that did not happen keeps the time 0.
    for (const CutOutcome& outcome : outcomes) {
        json.beginObject();
        json.key("operation").value(std::uint64_t{outcome.cut.operation});
        json.key("mode").value(modeName(outcome.cut.mode));
        // The whole-number division drops what is below a nanosecond: 1999 picoseconds are written
        // as 1.
        json.key("at_ns").value(
            std::uint64_t{outcome.cutAt / platform::hw::kPicosecondsPerNanosecond});
        json.endObject();
    }
    json.endArray();
    json.endObject();
    out << json.text() << '\n';
}

}  // namespace emulator

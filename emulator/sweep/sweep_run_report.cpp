/*
 * Turns a run's outcome into lines of text and back, so that a child process can hand it to its
 * parent through a pipe. Writer and reader share the field names and their order: a caption line
 * opens a message that the text line after it completes, and the outside line opens the flash
 * check that the changed, identical and check-problem lines fill. Free text is escaped, which
 * keeps a line break in a message from splitting its line.
 */
#include "sweep/sweep_run_report.h"

#include <sstream>

#include "output/json_escape.h"

namespace emulator {

std::string runReport(const SweepRunOutcome& outcome) {
    std::string text = "status " + std::to_string(outcome.status) + "\n";
    text += "operations " + std::to_string(outcome.operations) + "\n";
    text += "problem " + jsonEscaped(outcome.problem) + "\n";
    text += "cut-at " + std::to_string(outcome.cutAt) + "\n";
    for (const ShownMessage& message : outcome.messages) {
        text += "caption " + jsonEscaped(message.caption) + "\n";
        text += "text " + jsonEscaped(message.text) + "\n";
    }
    // A run that made no flash check leaves these lines out, and the reader then leaves `check`
    // empty too.
    if (outcome.check) {
        text += "outside " + std::to_string(outcome.check->outsideChangedBytes) + "\n";
        for (const BlockRun& run : outcome.check->outsideChangedBlocks)
            text += "changed " + std::to_string(run.first) + " " + std::to_string(run.last) + " " +
                    ownerKey(run.use.owner) + " " + std::to_string(run.use.sectorsInUse) + "\n";
        text += "identical " + std::string(outcome.check->identical ? "1" : "0") + "\n";
        text += "check-problem " + jsonEscaped(outcome.check->problem) + "\n";
    }
    return text;
}

namespace {

// "FIRST LAST OWNER SECTORS_IN_USE"
std::optional<BlockRun> changedRunOf(const std::string& value) {
    // The fields are split at white space, so an owner's key must be a single word: "3 5 KEY 2"
    // gives first 3, last 5 and 2 sectors in use. A missing field or an unknown key gives nothing.
    std::istringstream fields(value);
    BlockRun run;
    std::string owner;
    if (!(fields >> run.first >> run.last >> owner >> run.use.sectorsInUse)) return std::nullopt;
    const std::optional<OwnerKind> kind = ownerNamed(owner);
    if (!kind) return std::nullopt;
    run.use.owner = *kind;
    return run;
}

}  // namespace

std::optional<SweepRunOutcome> runOutcomeOf(const std::string& report) {
    SweepRunOutcome outcome;
    bool statusSeen = false;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        // Splitting at the first space keeps later spaces in the value; a line without a space is
        // all name, with an empty value.
        const std::size_t space = line.find(' ');
        const std::string name = line.substr(0, space);
        const std::optional<std::string> read =
            jsonUnescaped(space == std::string::npos ? "" : line.substr(space + 1));
        if (!read) return std::nullopt;
        const std::string& value = *read;
        // A line with an unknown name, or one that comes before the line that opens its message or
        // check, matches no branch and is skipped.
        if (name == "status") {
            outcome.status = std::stoi(value);
            statusSeen = true;
        } else if (name == "operations") {
            outcome.operations = std::stoul(value);
        } else if (name == "problem") {
            outcome.problem = value;
        } else if (name == "cut-at") {
            outcome.cutAt = std::stoull(value);
        } else if (name == "caption") {
            outcome.messages.push_back({value, ""});
        } else if (name == "text" && !outcome.messages.empty()) {
            outcome.messages.back().text = value;
        } else if (name == "outside") {
            outcome.check.emplace().outsideChangedBytes = std::stoul(value);
        } else if (name == "changed" && outcome.check) {
            const std::optional<BlockRun> run = changedRunOf(value);
            if (!run) return std::nullopt;
            outcome.check->outsideChangedBlocks.push_back(*run);
        } else if (name == "identical" && outcome.check) {
            outcome.check->identical = value == "1";
        } else if (name == "check-problem" && outcome.check) {
            outcome.check->problem = value;
        }
    }
    // An empty report, as from a child that died before it wrote one, ends here.
    if (!statusSeen) return std::nullopt;
    return outcome;
}

}  // namespace emulator

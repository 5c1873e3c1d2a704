/*
 * Works out the verdict on one power cut from the outcomes of up to three runs. For each run the
 * caller asks powerCut(), which gives a cut in the first step only, and passes the outcome to
 * takeRun(), which picks the next step. Once the step is done, outcome() joins the recorded reason
 * with what the flash check found. Outcomes must arrive in the order of the runs, since each is
 * judged by the current step alone.
 */
#include "sweep/sweep_chain.h"

#include "sweep/sweep_checks.h"

namespace emulator {

namespace {

constexpr const char* kReleaseFileFailed = "Release file failed";

// The separator appears only between two non-empty parts, so two empty parts stay empty.
std::string joined(const std::string& a, const std::string& b) {
    return a.empty() ? b : b.empty() ? a : a + "; " + b;
}

}  // namespace

// The whole text of a box must match; a box that merely contains the text does not count.
bool SweepRunOutcome::shown(const std::string& text) const {
    for (const ShownMessage& message : messages)
        if (message.text == text) return true;
    return false;
}

// A run whose device failed under it (a full $TMPDIR for its copy) is summed up by that cause,
// whatever the program showed before.
std::string SweepRunOutcome::summary() const {
    if (status == kExitDeviceSetupFailed && !problem.empty()) return problem;
    const std::string shownLast = messages.empty() ? "" : messages.back().text;
    if (shownLast.empty() && problem.empty()) return "status " + std::to_string(status);
    return joined(shownLast, problem);
}

std::optional<platform::hw::PowerCut> CutChain::powerCut() const {
    if (step_ != Step::cut) return std::nullopt;
    return cut_.powerCut();
}

void CutChain::takeRun(const SweepRunOutcome& outcome) {
    switch (step_) {
        case Step::cut:
            // Any other status ends the chain, success included: without a cut there is nothing to
            // recover from.
            if (outcome.status != kExitPowerCut) {
                reason_ = "the power cut did not happen: " + outcome.summary();
                step_ = Step::done;
            } else {
                cutAt_ = outcome.cutAt;
                step_ = Step::firstStart;
            }
            return;
        case Step::firstStart:
            if (outcome.status == kExitOk) {
                recovered_ = true;
                step_ = Step::done;
            } else if (outcome.shown(kReleaseFileFailed)) {
                // Only this refusal earns another start; any other failure ends the chain as not
                // recovered.
                step_ = Step::secondStart;
            } else {
                reason_ = "the first start after the cut: " + outcome.summary();
                step_ = Step::done;
            }
            return;
        case Step::secondStart:
            // A second refusal is a failure like any other here, as there is no third start.
            recovered_ = outcome.status == kExitOk;
            if (!recovered_) reason_ = "the update after the cut failed: " + outcome.summary();
            step_ = Step::done;
            return;
        // Further outcomes are ignored, so a verdict once reached stays.
        case Step::done:
            return;
    }
}

CutOutcome CutChain::outcome(std::string command, const FlashCheck& check) const {
    CutOutcome verdict{cut_,
                       std::move(command),
                       recovered_,
                       check.outsideChangedBytes,
                       check.outsideChangedBlocks,
                       check.identical,
                       reason_,
                       cutAt_};
    if (!check.problem.empty()) verdict.reason = joined(verdict.reason, check.problem);
    // Flash findings are added to the chain's own reason, so a cut that recovered but changed 3
    // bytes outside the area still gets one.
    if (check.outsideChangedBytes != 0)
        verdict.reason =
            joined(verdict.reason, std::to_string(check.outsideChangedBytes) +
                                       " bytes changed outside the area (" +
                                       describeBlocks(check.outsideChangedBlocks) + ")");
    if (!check.identical)
        verdict.reason = joined(verdict.reason, "the final image differs from the uncut update's");
    return verdict;
}

}  // namespace emulator

// Checks a fault plan against the chip it is meant for, marks its bad blocks in the store, and
// applies it as the chip works: bits flipped in page loads (fixed ones, and random ones drawn
// from the plan's seed) and programs and erases made to fail.
#include "chip_faults.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace platform::hw {
namespace {

// Flat bit positions in a raw page run from 0 to kPageBits - 1, which is where flipRandomBits
// stops.
constexpr std::size_t kPageBits = kRawPageBytes * 8;

// The format attribute lets the compiler check the arguments against the format string. Text
// longer than 159 characters is cut to fit the buffer.
__attribute__((format(printf, 1, 2))) std::string describe(const char* format, ...) {
    char line[160];
    std::va_list values;
    va_start(values, format);
    std::vsnprintf(line, sizeof line, format, values);
    va_end(values);
    return line;
}

// Tests page, byte and bit in that order and words only the first one out of range; an empty
// string means the position can be used.
std::string bitProblem(const char* what, std::size_t page, std::size_t byte, int bit,
                       const ChipType& chip) {
    if (page >= chip.pages()) {
        return describe("%s at page %zu: the chip has %zu pages", what, page, chip.pages());
    }
    if (byte >= kRawPageBytes) return describe("%s at byte %zu: a page has 2112", what, byte);
    if (bit < 0 || bit > 7) return describe("%s at bit %d: bits are 0-7", what, bit);
    return {};
}

// Bit 0 is the lowest bit of byte 0, so index 43 is bit 3 of byte 5 and is flipped with mask 0x08.
void flip(RawPage& bytes, std::size_t bitIndex) {
    bytes[bitIndex / 8] ^= static_cast<BYTE>(1u << (bitIndex % 8));
}

bool validFailureCount(int failures) { return failures == kForever || failures > 0; }

// One program or erase of a failing page or block: the successes allowed first, then the
// failures, then (when they were counted) successes again.
template <typename Failure>
bool takeFailure(Failure& failure) {
    // With successesFirst 2 and failures 1, successive calls return false, false, true, then false
    // from there on. The counts are used up in the caller's object, so each call matters.
    if (failure.successesFirst > 0) {
        --failure.successesFirst;
        return false;
    }
    if (failure.failures == 0) return false;
    if (failure.failures != kForever) --failure.failures;
    return true;
}

}  // namespace

// The seed is read from plan_, not from the moved-from parameter. This relies on plan_ being
// declared before random_, since members are initialised in declaration order.
ChipFaults::ChipFaults(FaultPlan plan)
    : plan_(std::move(plan)), random_(plan_.randomFlips ? plan_.randomFlips->seed : 0) {}

// Returns the first problem found and changes nothing. Board calls it before a plan reaches the
// chip, and corruptLoad later indexes the page with the plan's bytes and bits without checking
// them again.
std::string ChipFaults::problemWith(const FaultPlan& plan, const ChipType& chip) {
    for (const auto& bad : plan.badBlocks) {
        if (bad.block >= chip.blocks) {
            return describe("bad block %zu: the chip has %zu blocks", bad.block, chip.blocks);
        }
        if (bad.markedPage != 0 && bad.markedPage != 1) {
            return describe("bad block %zu marked in page %d: the mark is in page 0 or 1",
                            bad.block, bad.markedPage);
        }
    }
    for (const auto& f : plan.flips) {
        if (auto problem = bitProblem("read flip", f.page, f.byte, f.bit, chip); !problem.empty()) {
            return problem;
        }
        if (f.reads != kForever && f.reads <= 0) {
            return describe("read flip for %d reads: give a positive count or kForever", f.reads);
        }
    }
    for (const auto& s : plan.stuckBits) {
        if (auto problem = bitProblem("stuck bit", s.page, s.byte, s.bit, chip); !problem.empty()) {
            return problem;
        }
    }
    // Written as a negated range test so that a NaN rate, which fails both comparisons, is refused
    // too.
    if (plan.randomFlips &&
        !(plan.randomFlips->bitRate >= 0.0 && plan.randomFlips->bitRate <= 1.0)) {
        return describe("random flip rate %g: a rate is between 0 and 1",
                        plan.randomFlips->bitRate);
    }
    for (const auto& p : plan.programFailures) {
        if (p.page >= chip.pages() || p.successesFirst < 0 || !validFailureCount(p.failures)) {
            return describe("program failure of page %zu after %d successes, %d times", p.page,
                            p.successesFirst, p.failures);
        }
    }
    for (const auto& e : plan.eraseFailures) {
        if (e.block >= chip.blocks || e.successesFirst < 0 || !validFailureCount(e.failures)) {
            return describe("erase failure of block %zu after %d successes, %d times", e.block,
                            e.successesFirst, e.failures);
        }
    }
    if (plan.busyPolls < 0) return describe("busy for %d polls", plan.busyPolls);
    // powerCutAtStart increments its count before comparing, so a cut at operation 0 would never
    // match.
    if (plan.powerCut && plan.powerCut->operation == 0) {
        return describe("power cut at operation 0: operations are counted from 1");
    }
    return {};
}

void ChipFaults::markBadBlocks(PageStore& store) const {
    for (const auto& bad : plan_.badBlocks) {
        const std::size_t page =
            bad.block * kPagesPerBlock + static_cast<std::size_t>(bad.markedPage);
        // The page is read first so that the mark changes one byte, the first after the data area,
        // and keeps the rest of the page as stored.
        RawPage bytes = store.read(page);
        bytes[kPageDataBytes] = 0x00;
        store.write(page, bytes);
    }
}

// Only the loaded copy is altered. Stuck bits come last, so they override whatever the fixed and
// random flips did to the same bit.
void ChipFaults::corruptLoad(std::size_t page, RawPage& bytes) {
    for (auto& f : plan_.flips) {
        // A counted flip that has reached zero stays in the plan and is skipped.
        if (f.page != page || f.reads == 0) continue;
        flip(bytes, f.byte * 8 + static_cast<std::size_t>(f.bit));
        if (f.reads != kForever) --f.reads;
    }
    if (plan_.randomFlips) flipRandomBits(bytes);
    for (const auto& s : plan_.stuckBits) {
        if (s.page != page) continue;
        const auto mask = static_cast<BYTE>(1u << s.bit);
        bytes[s.byte] = s.value ? (bytes[s.byte] | mask) : (bytes[s.byte] & ~mask);
    }
}

// Gaps between flipped bits follow the geometric distribution, so a page costs one draw per flip
// rather than one per bit.
void ChipFaults::flipRandomBits(RawPage& bytes) {
    const double rate = plan_.randomFlips->bitRate;
    // The rates 0 and 1 are handled apart because std::geometric_distribution needs a probability
    // strictly between them.
    if (rate <= 0.0) return;
    if (rate >= 1.0) {
        for (auto& b : bytes) b = static_cast<BYTE>(~b);
        return;
    }
    std::geometric_distribution<std::size_t> gap(rate);
    // Each draw is the number of bits left alone before the next flip, and the added 1 steps past
    // the bit just flipped: draws of 5, 0 and 10 flip bits 5, 6 and 17.
    for (std::size_t bit = gap(random_); bit < kPageBits; bit += 1 + gap(random_)) flip(bytes, bit);
}

// Only the first plan entry for the page is consulted, and asking uses up one of its counts, so a
// second call for the same program would shift the later outcomes.
bool ChipFaults::programFails(std::size_t page) {
    auto found = std::find_if(plan_.programFailures.begin(), plan_.programFailures.end(),
                              [&](const ProgramFailure& p) { return p.page == page; });
    return found != plan_.programFailures.end() && takeFailure(*found);
}

// Works as programFails does, with entries matched by block and counted separately.
bool ChipFaults::eraseFails(std::size_t block) {
    auto found = std::find_if(plan_.eraseFailures.begin(), plan_.eraseFailures.end(),
                              [&](const EraseFailure& e) { return e.block == block; });
    return found != plan_.eraseFailures.end() && takeFailure(*found);
}

}  // namespace platform::hw

namespace platform::hw {

// Operations are counted even when no cut is planned. For a cut at operation 3, the first two
// calls return nothing and the third returns the cut, with the tear generator already seeded for
// the calls to tear that follow.
std::optional<PowerCut> ChipFaults::powerCutAtStart() {
    ++operationsStarted_;
    if (!plan_.powerCut || plan_.powerCut->operation != operationsStarted_) return std::nullopt;
    startPartial(plan_.powerCut->seed);
    return plan_.powerCut;
}

// Reseeding makes a partial operation repeatable from its seed alone. Having its own generator
// keeps it from shifting the sequence of random read flips.
void ChipFaults::startPartial(std::uint64_t seed) {
    tearRandom_.seed(seed);
    tearThreshold_ = tearRandom_();  // the part of the changing bits taken, uniform in [0, 1)
}

// The threshold and generator carry over between calls, so pages torn one after another share one
// probability but get different draws.
void ChipFaults::tear(RawPage& bytes, const RawPage& target) {
    for (std::size_t i = 0; i < kRawPageBytes; ++i) {
        const auto differing = static_cast<BYTE>(bytes[i] ^ target[i]);
        if (differing == 0) continue;
        BYTE taken = 0;
        for (int bit = 0; bit < 8; ++bit) {
            const auto mask = static_cast<BYTE>(1u << bit);
            // The mask test comes first, so bits that already match use no draw. Going from 0xFF
            // to 0x0F, bits 4 to 7 differ; if only the draws for bits 4 and 6 fall below the
            // threshold, taken is 0x50 and the byte becomes 0xAF.
            if ((differing & mask) != 0 && tearRandom_() < tearThreshold_) taken |= mask;
        }
        bytes[i] ^= taken;
    }
}

}  // namespace platform::hw

/*
 * Reads fault descriptions such as "flip=3:10:7" into a DeviceFaults. addFault makes a short-lived
 * FaultParser, whose constructor parts name from value; parse() looks the name up in kFaultKinds
 * and calls the member function stored there, which checks the fields and fills in the plan. Page
 * and block numbers are also noted as targets, because parsing knows nothing of the chip's size.
 * checkFaultsFit compares them with the chip, so it belongs after all faults are read and the chip
 * is chosen. The same table supplies the help.
 */
#include "options/fault_option.h"

#include <charconv>
#include <fstream>
#include <functional>
#include <algorithm>
#include <map>

#include "options/argument_reader.h"

namespace emulator {
namespace {

namespace hw = platform::hw;

// Default upper limit of number(). It does not fit a 32-bit int, so count() sets a lower one
// before it narrows the result.
constexpr long long kLargest = 1LL << 40;

// Keeps empty parts: "7::2" gives "7", "" and "2". The result has at least one part, even for an
// empty text, so callers may read element 0 unchecked. The parts are views into the text.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    while (true) {
        const std::size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

// Parses one fault and writes to the DeviceFaults it was given. Its views point into the fault's
// text, so it must not outlive that text.
class FaultParser {
  public:
    FaultParser(std::string_view fault, DeviceFaults& faults) : text_(fault), faults_(faults) {
        // Only the first '=' parts name and value, so "stuck=3:10:7=1" keeps "3:10:7=1" as its
        // value. Without '=' value_ stays unset, which is not the same as the empty value of
        // "busy=".
        const std::size_t equals = fault.find('=');
        name_ = fault.substr(0, equals);
        if (equals != std::string_view::npos) value_ = fault.substr(equals + 1);
    }

    // Defined below kFaultKinds, which it searches.
    void parse();

  private:
    [[noreturn]] void fail(const std::string& why) const {
        throw UsageError("--fault '" + std::string(text_) + "': " + why);
    }

    // Uses form_, which parse() sets before it calls the fault's own parser.
    [[noreturn]] void failForm() const { fail("wants " + std::string(form_)); }

    // The value split at ':' into `least` to `most` fields.
    std::vector<std::string_view> fields(std::size_t least, std::size_t most) const {
        if (!value_) failForm();
        // Counts fields only; an empty field, as in "7:", gets through here and is refused when it
        // is read as a number.
        std::vector<std::string_view> parts = split(*value_, ':');
        if (parts.size() < least || parts.size() > most) failForm();
        return parts;
    }

    void noValue() const {
        if (value_) fail("takes no value");
    }

    // Both limits are inclusive and appear in the message, so a caller's range is also what the
    // user is told.
    long long number(std::string_view text, const char* what, long long low = 0,
                     long long high = kLargest) const {
        const auto value = parseWholeNumber(text, low, high);
        if (!value)
            fail("'" + std::string(text) + "' is not a valid " + what + " (" + std::to_string(low) +
                 " to " + std::to_string(high) + ")");
        return *value;
    }

    // Besides returning the number, this records it with the fault's text, so that checkFaultsFit
    // can later name the fault that asked for a page the chip lacks.
    std::size_t page(std::string_view text) {
        const auto value = static_cast<std::size_t>(number(text, "page"));
        faults_.targets.push_back({std::string(text_), FaultTarget::Kind::page, value});
        return value;
    }

    // Works as page() does, but the target is checked against the number of blocks.
    std::size_t block(std::string_view text) {
        const auto value = static_cast<std::size_t>(number(text, "block"));
        faults_.targets.push_back({std::string(text_), FaultTarget::Kind::block, value});
        return value;
    }

    // Can be checked at once, without a target, because the raw page size is a constant here and
    // not taken from the chosen chip.
    std::size_t byte(std::string_view text) const {
        return static_cast<std::size_t>(number(text, "byte", 0, hw::kRawPageBytes - 1));
    }

    int bit(std::string_view text) const { return static_cast<int>(number(text, "bit", 0, 7)); }

    int count(std::string_view text, const char* what, long long low) const {
        // The upper limit, 1 << 30, keeps the cast to int from losing anything.
        return static_cast<int>(number(text, what, low, 1 << 30));
    }

    // The AFTER and TIMES fields of a program or erase failure.
    int successesFirst(const std::vector<std::string_view>& parts) const {
        // Left out, AFTER means 0, so the first attempt already fails. "program-fail=7:2:3" lets 2
        // programs of page 7 succeed and then asks for 3 failures.
        return parts.size() >= 2 ? count(parts[1], "count of successes", 0) : 0;
    }
    int failureCount(const std::vector<std::string_view>& parts) const {
        // Left out, TIMES means that the failures do not stop. TIMES can only be given after
        // AFTER, since fields are told apart by position.
        return parts.size() == 3 ? count(parts[2], "count of failures", 1) : hw::kForever;
    }

    // Has its own parser because a seed may use the full 64 bits, beyond what number() accepts. A
    // minus sign is refused, as the type is unsigned.
    std::uint64_t seed(std::string_view text) const {
        std::uint64_t value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (text.empty() || error != std::errc() || end != text.data() + text.size())
            fail("'" + std::string(text) + "' is not a seed (a whole number)");
        return value;
    }

  public:
    // The parsers of the forms (kFaultKinds below).
    void badBlock() {
        // Splits at '@' instead of ':', so fields() does not serve here. "12@1" is block 12 with
        // its mark on page 1; "12" alone puts the mark on page 0.
        const std::vector<std::string_view> parts = [&] {
            if (!value_) failForm();
            return split(*value_, '@');
        }();
        if (parts.size() > 2) failForm();
        const std::size_t number = block(parts[0]);
        // The local `number` hides the member function, hence this->.
        const int marked = parts.size() == 2 ? static_cast<int>(this->number(parts[1],
                                                                             "page of "
                                                                             "the mark",
                                                                             0, 1))
                                             : 0;
        faults_.plan.badBlocks.push_back({number, marked});
    }

    void flip() {
        const auto parts = fields(3, 4);
        // One inverted read unless the fourth field says otherwise: "flip=3:10:7" affects a single
        // read, "flip=3:10:7:always" has no end.
        int reads = 1;
        if (parts.size() == 4)
            reads = parts[3] == "always" ? hw::kForever : count(parts[3], "number of reads", 1);
        // Braces evaluate their items from left to right, so with several bad fields the page is
        // reported first, then the byte, then the bit.
        faults_.plan.flips.push_back({page(parts[0]), byte(parts[1]), bit(parts[2]), reads});
    }

    void randomFlips() {
        const auto parts = fields(1, 2);
        double rate = 0;
        const auto [end, error] =
            std::from_chars(parts[0].data(), parts[0].data() + parts[0].size(), rate);
        // Written as a negated range so that "nan", which from_chars accepts, is refused too:
        // every comparison with it is false.
        if (parts[0].empty() || error != std::errc() || end != parts[0].data() + parts[0].size() ||
            !(rate > 0 && rate <= 1))
            fail("'" + std::string(parts[0]) + "' is not a rate (above 0, at most 1)");
        // The seed is 0 when none is given, so it is the same from run to run. A second
        // random-flips replaces the first, whereas flips add up.
        faults_.plan.randomFlips = hw::RandomFlips{parts.size() == 2 ? seed(parts[1]) : 0, rate};
    }

    void stuck() {
        const auto halves = [&] {
            if (!value_) failForm();
            return split(*value_, '=');
        }();
        // Safe before the size check below, because split() returns at least one part.
        const auto parts = split(halves[0], ':');
        if (halves.size() != 2 || parts.size() != 3 || (halves[1] != "0" && halves[1] != "1"))
            failForm();
        faults_.plan.stuckBits.push_back(
            {page(parts[0]), byte(parts[1]), bit(parts[2]), halves[1] == "1"});
    }

    void programFail() {
        const auto parts = fields(1, 3);
        faults_.plan.programFailures.push_back(
            {page(parts[0]), successesFirst(parts), failureCount(parts)});
    }

    void eraseFail() {
        const auto parts = fields(1, 3);
        // The first field goes through block(), not page(), so its limit is the chip's block
        // count.
        faults_.plan.eraseFailures.push_back(
            {block(parts[0]), successesFirst(parts), failureCount(parts)});
    }

    void writeProtect() {
        noValue();
        faults_.plan.writeProtected = true;
    }

    void neverReady() {
        noValue();
        faults_.plan.neverReady = true;
    }

    void busy() {
        const auto parts = fields(1, 1);
        // The lower limit is 1, and a later busy fault replaces the count of an earlier one.
        faults_.plan.busyPolls = count(parts[0], "number of polls", 1);
    }

    void powerCut() {
        const auto parts = fields(1, 3);
        // Operations count from 1. Torn is the mode when none is named.
        hw::PowerCut cut{static_cast<std::size_t>(number(parts[0], "operation number", 1)),
                         hw::PowerCutMode::Torn, 0};
        // The operation number doubles as the default seed: "power-cut=9" gives mode torn and seed
        // 9, while "power-cut=9:all:4" gives seed 4. To give a seed, the mode must be given too.
        cut.seed = cut.operation;
        if (parts.size() >= 2) {
            static const std::map<std::string_view, hw::PowerCutMode> modes{
                {"none", hw::PowerCutMode::None},
                {"torn", hw::PowerCutMode::Torn},
                {"all", hw::PowerCutMode::All}};
            const auto mode = modes.find(parts[1]);
            if (mode == modes.end())
                fail("'" + std::string(parts[1]) + "' is not a mode (none, torn or all)");
            cut.mode = mode->second;
        }
        if (parts.size() == 3) cut.seed = seed(parts[2]);
        // Tested before the assignment, so the earlier cut is still in place when a second one is
        // refused.
        if (faults_.plan.powerCut) fail("power is cut only once in a run");
        faults_.plan.powerCut = cut;
    }

    void refuseDismount() {
        noValue();
        // Kept beside the plan rather than in it, as is noDriver.
        faults_.refuseDismount = true;
    }

    void noDriver() {
        noValue();
        faults_.noDriver = true;
    }

  private:
    std::string_view text_;
    DeviceFaults& faults_;
    std::string_view name_;
    // Unset when the fault has no '='; the parsers use this to tell a missing value from an empty
    // one.
    std::optional<std::string_view> value_;
    std::string_view form_;
};

// Every FAULT: its name, the form of its value, what it does, and its parser.
struct FaultKind {
    // The texts shown to the user; form.name is also the key that parse() looks up.
    FaultForm form;
    void (FaultParser::*parse)();
};

// Adding a fault takes one row here and one member function. Rows appear in the help in this
// order. Names must differ, since the search stops at the first match.
const FaultKind kFaultKinds[] = {
    {{"bad-block", "B[@P]", "block B factory-bad, marked on page P"}, &FaultParser::badBlock},
    {{"flip", "PAGE:BYTE:BIT[:READS|always]", "the bit reads inverted READS times"},
     &FaultParser::flip},
    {{"random-flips", "RATE[:SEED]", "each bit read flips with chance RATE"},
     &FaultParser::randomFlips},
    {{"stuck", "PAGE:BYTE:BIT=0|1", "the bit always reads 0 or 1"}, &FaultParser::stuck},
    {{"program-fail", "PAGE[:AFTER[:TIMES]]", "programs of PAGE fail after AFTER"},
     &FaultParser::programFail},
    {{"erase-fail", "BLOCK[:AFTER[:TIMES]]", "erases of BLOCK fail after AFTER"},
     &FaultParser::eraseFail},
    {{"write-protect", "", "the write-protect input held active"}, &FaultParser::writeProtect},
    {{"never-ready", "", "the chip never shows ready"}, &FaultParser::neverReady},
    {{"busy", "POLLS", "POLLS more busy polls per operation"}, &FaultParser::busy},
    {{"power-cut", "N[:none|torn|all[:SEED]]", "power lost in the N-th program/erase"},
     &FaultParser::powerCut},
    {{"refuse-dismount", "", "the flash partition does not dismount"},
     &FaultParser::refuseDismount},
    {{"no-driver", "", "the driver library cannot be loaded"}, &FaultParser::noDriver},
};

void FaultParser::parse() {
    // The name must match exactly, including letter case.
    const auto kind = std::ranges::find(kFaultKinds, name_,
                                        [](const FaultKind& known) { return known.form.name; });
    if (kind == std::end(kFaultKinds)) fail("unknown fault");
    form_ = kind->form.form;
    (this->*kind->parse)();
    // Comes last, so a fault whose parser throws is not listed among the texts.
    faults_.texts.emplace_back(text_);
}

}  // namespace

// Returns copies of the forms in table order, without exposing the member function pointers.
std::vector<FaultForm> faultForms() {
    std::vector<FaultForm> forms;
    for (const FaultKind& kind : kFaultKinds) forms.push_back(kind.form);
    return forms;
}

std::string faultFormsHelp(std::string_view indent) {
    std::string help;
    for (const FaultKind& kind : kFaultKinds) {
        std::string spelled(kind.form.name);
        if (!kind.form.form.empty()) spelled += "=" + std::string(kind.form.form);
        // Pads to a column of 36, or to two blanks after a longer spelling. The longest now,
        // power-cut with its form, has 34 characters and so just fits; a longer one would push its
        // own summary to the right.
        spelled.resize(std::max<std::size_t>(spelled.size() + 2, 36), ' ');
        help += std::string(indent) + spelled + std::string(kind.form.summary) + "\n";
    }
    return help;
}

void addFault(std::string_view fault, DeviceFaults& faults) { FaultParser(fault, faults).parse(); }

// One fault a line; blank lines and lines whose first visible character is '#' are skipped. Faults
// add to those already in `faults`, and those read before a bad line stay there.
void addFaultFile(const std::filesystem::path& file, DeviceFaults& faults) {
    std::error_code failed;
    std::ifstream input;
    // A directory is ruled out first because on some hosts opening one as a stream succeeds and
    // then reads nothing. The error code overload keeps a failed query from throwing; open() then
    // decides.
    if (!std::filesystem::is_directory(file, failed)) input.open(file);
    if (!input.is_open()) throw UsageError("cannot read the fault file " + file.string());
    std::string line;
    // The counter also moves on for skipped lines, so the number in a message matches the line in
    // an editor.
    for (int number = 1; std::getline(input, line); ++number) {
        const std::size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;
        // Trims both ends, including the '\r' of files with Windows line ends. In "  busy=3 \r"
        // the first kept index is 2 and the last 7, so 6 characters remain.
        const std::string fault = line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
        try {
            addFault(fault, faults);
        } catch (const UsageError& error) {
            // Puts the file and line in front of the message, which already quotes the fault.
            throw UsageError(file.string() + ": line " + std::to_string(number) + ": " +
                             error.what());
        }
    }
}

void checkFaultsFit(const DeviceFaults& faults, const hw::ChipType& chip) {
    for (const FaultTarget& target : faults.targets) {
        const bool page = target.kind == FaultTarget::Kind::page;
        // Pages are numbered across the whole chip, not within a block. With a limit of 1024 the
        // highest valid number is 1023, which is the bound the message shows.
        const std::size_t limit = page ? chip.pages() : chip.blocks;
        if (target.number >= limit)
            throw UsageError("--fault '" + target.text + "': the chip " + chip.name + " has " +
                             (page ? "pages 0 to " : "blocks 0 to ") + std::to_string(limit - 1));
    }
}

}  // namespace emulator

// What closing the window means, as a user of a device expects: the first close asks the
// program to close (as the user would, see user_close.h); closing again while the program
// still runs cuts the power; once the program has ended, closing ends the session. Without a
// script the session also ends when the program ends; with one, the window stays so that what
// the script left on the screen can be seen, unless the user had asked to close.
//
// Cutting the power must be meant: a second click of the window's close button counts only
// when it comes at least a second after the window has shown that it is closing (and what a
// second close will do), so that a double click, or a click repeated because nothing seemed
// to happen, never cuts it. A close asked for by a signal (SIGINT, SIGTERM, SIGHUP) is not a
// click: the second one cuts the power whenever it comes.
#pragma once

#include <chrono>
#include <optional>

namespace emulator {

class CloseRule {
  public:
    using Clock = std::chrono::steady_clock;
    enum class Action { askProgramToClose, powerOff, endSession, ignored };
    enum class From { closeButton, signal };
    static constexpr std::chrono::milliseconds kSecondCloseDelay{1000};

    explicit CloseRule(bool scriptGiven) : scriptGiven_(scriptGiven) {}

    Action closeRequested(bool programEnded, From from, Clock::time_point now);
    // The window shows, from `when` on, that it is closing.
    void closingShown(Clock::time_point when);
    bool closeAsked() const { return closeAsked_; }
    // True when the session ends now that the program has ended.
    bool endsWithProgram() const { return !scriptGiven_ || closeAsked_; }

  private:
    bool scriptGiven_;
    bool closeAsked_ = false;
    std::optional<Clock::time_point> shownAt_;
};

}  // namespace emulator

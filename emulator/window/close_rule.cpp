/*
 * Judges a close request by whether the program has ended, then whether a close was asked before,
 * then who asks and how long the closing has shown.
 */
#include "window/close_rule.h"

namespace emulator {

CloseRule::Action CloseRule::closeRequested(bool programEnded, From from, Clock::time_point now) {
    if (programEnded) return Action::endSession;
    if (!closeAsked_) {
        closeAsked_ = true;
        return Action::askProgramToClose;
    }
    if (from == From::signal) return Action::powerOff;
    if (shownAt_ && now - *shownAt_ >= kSecondCloseDelay) return Action::powerOff;
    return Action::ignored;
}

void CloseRule::closingShown(Clock::time_point when) {
    // Later calls keep the first time, so showing it again does not restart the delay.
    if (closeAsked_ && !shownAt_) shownAt_ = when;
}

}  // namespace emulator

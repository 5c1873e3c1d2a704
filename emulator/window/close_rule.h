// What closing the window means, as a user of a device expects: the first close asks the
// program to close (as the user would, see user_close.h); closing again while the program
// still runs cuts the power; once the program has ended, closing ends the session. Without a
// script the session also ends when the program ends; with one, the window stays so that what
// the script left on the screen can be seen, unless the user had asked to close.
#pragma once

namespace emulator {

class CloseRule {
  public:
    enum class Action { askProgramToClose, powerOff, endSession };

    explicit CloseRule(bool scriptGiven) : scriptGiven_(scriptGiven) {}

    Action closeRequested(bool programEnded);
    // True when the session ends now that the program has ended.
    bool endsWithProgram() const { return !scriptGiven_ || closeAsked_; }

  private:
    bool scriptGiven_;
    bool closeAsked_ = false;
};

}  // namespace emulator

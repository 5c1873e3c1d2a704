#include "window/close_rule.h"

namespace emulator {

CloseRule::Action CloseRule::closeRequested(bool programEnded) {
    if (programEnded) return Action::endSession;
    if (closeAsked_) return Action::powerOff;
    closeAsked_ = true;
    return Action::askProgramToClose;
}

}  // namespace emulator

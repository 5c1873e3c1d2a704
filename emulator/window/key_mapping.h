// The host keys that stand for the device's keys: Enter (either), Esc, Backspace, Tab, the
// arrows, Page Up, Page Down, Home, End and Delete (Shift goes with them as it is held).
// Letters and other characters arrive as text input.
#pragma once

#include <SDL.h>

#include <optional>

#include "ce_types.h"

namespace emulator {

std::optional<UINT> deviceKeyOf(SDL_Keycode key);

}  // namespace emulator

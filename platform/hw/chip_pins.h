// The two control lines between the board and the NAND chip that the driver drives through
// registers: chip enable (forced by the SLC configuration register) and the write-protect line
// (a GPIO output; true = writing allowed).
#pragma once

namespace platform::hw {

struct ChipPins {
    bool chipEnable = false;
    bool writeEnabled = false;
};

}  // namespace platform::hw

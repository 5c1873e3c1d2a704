// How long the flash work took on the device, from the board's simulated clock: in all, by phase
// and, when something was erased, the time without a whole picture (from the first erase to the
// end of the last program). Bus and NAND time only: the device CPU's own time (the ECC among it)
// is not in the model.
#pragma once

#include <ostream>

#include "output/json_writer.h"
#include "platform/board.h"

namespace emulator {

// The phases of an update, from the kinds of chip operation: the set-up (identification and
// reset), the walks (spare-only reads of the block status), erase and mark (erases, the
// spare-only programs of the block marks, and the spare reads between the first erase and the
// first page program), write (page programs) and read-back (page reads).
struct FlashPhases {
    platform::hw::SimTime setUp = 0;
    platform::hw::SimTime walks = 0;
    platform::hw::SimTime eraseAndMark = 0;
    platform::hw::SimTime write = 0;
    platform::hw::SimTime readBack = 0;
};
FlashPhases flashPhases(const platform::hw::NandTime& time);

// "12.345 ms": milliseconds with microseconds.
std::string milliseconds(platform::hw::SimTime time);

// Three lines, each starting "flash time".
void printFlashTime(const platform::hw::NandTime& time, std::ostream& out);
// One line: "flash time: 12.345 ms to read on the device (...)".
void printReadTime(platform::hw::SimTime time, std::ostream& out);
// Key "flash_time": an object of nanoseconds (total_ns, set_up_ns, walks_ns,
// erase_and_mark_ns, write_ns, read_back_ns, without_picture_ns and
// without_picture_at_maxima_ns, both null when nothing was erased) and cpu: "left out".
void writeFlashTime(JsonWriter& json, const platform::hw::NandTime& time);

}  // namespace emulator

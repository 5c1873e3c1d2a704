// `tindral nand`: what the flash of a device folder holds, and raw dumps in and out.
//
//   nand info --device DIR [--chip NAME] [--json]    chip, ECC mode, bad and reserved blocks,
//                                                    the picture area, the stored picture and
//                                                    the ECC results of its sectors
//   nand export-picture --device DIR OUT.png         the stored picture as a PNG
//   nand export --device DIR [--oob FILE] DUMP       the raw image: 2112-byte pages, or data
//                                                    only with the spare areas in FILE
//   nand import --device DIR --chip NAME [--oob FILE] DUMP
//                                                    a new device folder's image from a dump
//
// info and export-picture read with the driver's own code (flash_reader.h) on a read-only view
// of nand.bin, under the folder's shared lock; nothing is written. import creates a folder's
// image and never replaces one.
#pragma once

#include <span>
#include <string>

namespace emulator {

int nandCommand(std::span<const std::string> arguments);

}  // namespace emulator

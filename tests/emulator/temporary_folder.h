// The emulator tests' name for the shared temporary test folder.
#pragma once

#include "support/temporary_folder.h"

namespace emulator {

using TemporaryFolder = testsupport::TemporaryFolder;

}  // namespace emulator

// The PICTURE that `update` and `sweep` take as their one positional argument: a second one is a
// usage mistake, and a command line without one is refused in the caller's own words.
#pragma once

#include <string>

#include "options/argument_reader.h"
#include "options/usage_error.h"

namespace emulator {

inline void takePictureArgument(ArgumentReader& reader, std::string& picture, bool& given) {
    if (given)
        throw UsageError("one picture at a time; '" + reader.positional() + "' is one too many");
    picture = reader.positional();
    given = true;
}

}  // namespace emulator

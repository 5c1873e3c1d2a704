// A malformed command line or a bad input named on it (status 2); the message says what is
// wrong.
#pragma once

#include <stdexcept>

namespace emulator {

class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace emulator

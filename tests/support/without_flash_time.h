// The output of `tindral update`, `nand info` or `boot` without its "flash time" lines, for
// tests of what else it prints.
#pragma once

#include <sstream>
#include <string>

namespace testsupport {

inline std::string withoutFlashTime(const std::string& output) {
    std::istringstream lines(output);
    std::string kept;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("flash time", 0) != 0) kept += line + '\n';
    }
    return kept;
}

}  // namespace testsupport

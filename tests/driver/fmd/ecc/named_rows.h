// Lets GoogleTest print a table row of these tests by its name instead of its bytes. Test files
// keep their rows in an unnamed namespace and bring this in with `using ::PrintTo;`.
#pragma once

#include <ostream>

template <class Row>
requires requires(const Row& row) { *row.name; }
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

// Byte-buffer comparison for tests. `EXPECT_TRUE(sameBytes(expected, actual))` passes when both
// hold the same bytes; otherwise its message gives the sizes, the first differing offset, how
// many bytes differ, and a hex window of both sides around the first difference with the
// differing bytes marked, so that a failing page or sector shows where it went wrong.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace testsupport {

namespace detail {

constexpr std::size_t kBytesPerRow = 16;

inline std::string hexRow(const char* label, std::span<const std::uint8_t> bytes, std::size_t row,
                          std::size_t offset) {
    char text[32];
    std::snprintf(text, sizeof text, "  %-8s 0x%06zX:", label, offset + row);
    std::string line = text;
    for (std::size_t i = row; i < row + kBytesPerRow && i < bytes.size(); ++i) {
        std::snprintf(text, sizeof text, " %02X", bytes[i]);
        line += text;
    }
    return line + '\n';
}

inline std::string markerRow(std::span<const std::uint8_t> expected,
                             std::span<const std::uint8_t> actual, std::size_t row) {
    std::string line(std::string("  expected 0x000000:").size(), ' ');
    for (std::size_t i = row; i < row + kBytesPerRow; ++i) {
        bool inExpected = i < expected.size();
        bool inActual = i < actual.size();
        if (!inExpected && !inActual) break;
        bool differs = inExpected != inActual || expected[i] != actual[i];
        line += differs ? " ^^" : "   ";
    }
    line.erase(line.find_last_not_of(' ') + 1);
    return line + '\n';
}

}  // namespace detail

// Offsets in the message count from `offset`, for buffers that are a slice of a larger one
// (the spare area of a page, say).
inline ::testing::AssertionResult sameBytes(std::span<const std::uint8_t> expected,
                                            std::span<const std::uint8_t> actual,
                                            std::size_t offset = 0) {
    const std::size_t common = std::min(expected.size(), actual.size());
    const std::size_t first = static_cast<std::size_t>(
        std::mismatch(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(common),
                      actual.begin())
            .first -
        expected.begin());
    if (first == common && expected.size() == actual.size()) return ::testing::AssertionSuccess();

    std::size_t differing = std::max(expected.size(), actual.size()) - common;
    for (std::size_t i = first; i < common; ++i) differing += expected[i] != actual[i];

    char text[160];
    std::snprintf(text, sizeof text,
                  "bytes differ: expected %zu bytes, actual %zu; first difference at offset "
                  "0x%zX (%zu); differing bytes: %zu\n",
                  expected.size(), actual.size(), offset + first, offset + first, differing);
    std::string message = text;
    const std::size_t firstRow = first / detail::kBytesPerRow * detail::kBytesPerRow;
    const std::size_t start =
        firstRow >= detail::kBytesPerRow ? firstRow - detail::kBytesPerRow : 0;
    const std::size_t end =
        std::min(firstRow + 2 * detail::kBytesPerRow, std::max(expected.size(), actual.size()));
    for (std::size_t row = start; row < end; row += detail::kBytesPerRow) {
        message += detail::hexRow("expected", expected, row, offset);
        message += detail::hexRow("actual", actual, row, offset);
        message += detail::markerRow(expected, actual, row);
    }
    return ::testing::AssertionFailure() << message;
}

}  // namespace testsupport

// Seeded random numbers for the codec tests. Every seed is printed and recorded with the test so
// that a failing run can be replayed.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

inline std::mt19937 seededRandom(std::uint32_t seed) {
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    std::printf("[   SEED   ] %s.%s: %u\n", test->test_suite_name(), test->name(), seed);
    testing::Test::RecordProperty("seed", std::to_string(seed));
    return std::mt19937(seed);
}

inline std::vector<unsigned char> randomBytes(std::mt19937& random, std::size_t count) {
    std::vector<unsigned char> bytes(count);
    for (auto& b : bytes) b = static_cast<unsigned char>(random() & 0xFF);
    return bytes;
}

// `count` distinct numbers in [0, limit).
inline std::vector<int> distinctPositions(std::mt19937& random, int count, int limit) {
    std::vector<int> chosen;
    std::uniform_int_distribution<int> pick(0, limit - 1);
    while (static_cast<int>(chosen.size()) < count) {
        const int p = pick(random);
        if (std::find(chosen.begin(), chosen.end(), p) == chosen.end()) chosen.push_back(p);
    }
    return chosen;
}

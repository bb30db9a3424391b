// Checks on rendered signals shared by the model and object tests: bit equality, peak, finiteness.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace korvel::test {

// Bit-level equality, so that a NaN equals the same NaN and -0 differs from 0.
inline bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }
inline bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
inline bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

inline bool all_finite(const std::vector<float>& x) {
    return std::all_of(x.begin(), x.end(), [](float v) { return std::isfinite(v); });
}

// The largest magnitude; a NaN sample is passed over.
inline float peak(const std::vector<float>& x) {
    float p = 0.0f;
    for (float v : x) p = std::max(p, std::fabs(v));
    return p;
}

}  // namespace korvel::test

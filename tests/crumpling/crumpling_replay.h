// The crumpling tests' independent replay of the runtime generator and of the power-law energy,
// with nothing of the host in it, so the object tests and the model tests share it.
#pragma once

#include <cmath>
#include <cstdint>

namespace korvel::test {

// The 15-bit generator as the runtime documents it, replayed from its first state.
struct generator {
    std::uint32_t state = 1;
    int next() {
        state = state * 214013u + 2531011u;
        return static_cast<int>((state >> 16) & 0x7fff);
    }
};

// The power-law energy of both objects for a draw r, replayed at double precision.
inline double power_law(float g, int r) {
    const double e = g;
    const double a = e - 1.0;
    const double first = std::pow(a * static_cast<double>(0.1f), -e);
    const double second = std::pow(a * static_cast<double>(0.025f), -e);
    return std::pow((first + (second - first) * (r / 32767.0)) / a, -1.0 / e);
}

}  // namespace korvel::test

// Helpers of the contact-object tests: repeatable renders and pitch and decay measurements.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "solid_test_util.h"

namespace contact_test {

using message_list = std::vector<std::pair<int, std::string>>;

struct render_setup {
    long samples = 4000;
    int outlet = 0;
    int block = 64;
    korvel::buffer_mode mode = korvel::buffer_mode::separate;
    std::vector<float> force1;
    std::vector<float> force2;
    std::vector<float> offset;
};

// Each render runs on a fresh thread, so the resonators' dither draws start from the first
// state of the generator and two renders of one setup are bit-identical.
inline std::vector<float> render(const std::string& name, const std::string& args, const message_list& messages,
                                 const render_setup& setup = {}) {
    std::vector<float> out;
    korvel::run_on_fresh_thread([&] {
        solid_test::solid_host s(name, args, setup.block, setup.mode);
        ASSERT_GE(s.id, 0);
        if (!setup.force1.empty()) s.h.set_signal(s.id, 0, setup.force1);
        if (!setup.force2.empty()) s.h.set_signal(s.id, 1, setup.force2);
        if (!setup.offset.empty()) s.h.set_signal(s.id, 2, setup.offset);
        for (const auto& [inlet, text] : messages) s.h.send_message(s.id, inlet, text);
        out = s.run(setup.samples, setup.outlet);
    });
    return out;
}

// The ringing frequency and decay time of a mode of frequency f and decay time t_e under the
// trapezoidal rule: the angle and radius of its discrete pole z = (1 + sT/2) / (1 - sT/2).
struct discrete_mode {
    double freq;
    double decay;
};

inline discrete_mode trapezoidal_mode(double f, double t_e, double fs) {
    const double w = 2.0 * std::numbers::pi * f;
    const std::complex<double> s(-1.0 / t_e, std::sqrt(w * w - 1.0 / (t_e * t_e)));
    const std::complex<double> z = (1.0 + s / (2.0 * fs)) / (1.0 - s / (2.0 * fs));
    return {std::arg(z) * fs / (2.0 * std::numbers::pi), -1.0 / (fs * std::log(std::abs(z)))};
}

// Magnitude of the Hann-windowed spectrum of x[from, from + len) at frequency f, computed
// directly (no FFT bins), so any frequency can be probed.
inline double magnitude_at(const std::vector<float>& x, long from, long len, double f, double fs) {
    std::complex<double> acc = 0.0;
    for (long n = 0; n < len; ++n) {
        const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * n / (len - 1));
        acc += hann * x[from + n] * std::polar(1.0, -2.0 * std::numbers::pi * f * n / fs);
    }
    return std::abs(acc);
}

// The frequency of the largest windowed magnitude within `width` (a fraction) of f: a brute
// scan in 0.05 Hz steps, refined by a parabola through the neighbours of the best step.
inline double peak_near(const std::vector<float>& x, long from, long len, double f, double fs, double width = 0.02) {
    double best_f = f;
    double best = -1.0;
    for (double g = (1.0 - width) * f; g <= (1.0 + width) * f; g += 0.05) {
        const double m = magnitude_at(x, from, len, g, fs);
        if (m > best) {
            best = m;
            best_f = g;
        }
    }
    const double l = magnitude_at(x, from, len, best_f - 0.05, fs);
    const double r = magnitude_at(x, from, len, best_f + 0.05, fs);
    return best_f + 0.05 * 0.5 * (l - r) / (l - 2.0 * best + r);
}

// The decay time of the component at f between two windows starting at t0 and t1 (samples).
inline double decay_between(const std::vector<float>& x, long t0, long t1, long len, double f, double fs) {
    const double ratio = magnitude_at(x, t1, len, f, fs) / magnitude_at(x, t0, len, f, fs);
    return (t1 - t0) / fs / -std::log(ratio);
}

// The period in samples of a periodic signal over [from, from + len): the lag in [lo, hi] of
// the largest autocorrelation, found by a brute scan and refined by a parabola through its
// neighbours.
inline double period_of(const std::vector<float>& x, long from, long len, long lo, long hi) {
    auto correlation = [&](long lag) {
        double acc = 0.0;
        for (long n = from; n < from + len; ++n) acc += static_cast<double>(x[n]) * x[n + lag];
        return acc;
    };
    long best_lag = lo;
    double best = -1e300;
    for (long lag = lo; lag <= hi; ++lag) {
        const double acc = correlation(lag);
        if (acc > best) {
            best = acc;
            best_lag = lag;
        }
    }
    const double l = correlation(best_lag - 1);
    const double r = correlation(best_lag + 1);
    return best_lag + 0.5 * (l - r) / (l - 2.0 * best + r);
}

inline float peak_of(const std::vector<float>& x, long from, long to) {
    return solid_test::peak(std::vector<float>(x.begin() + from, x.begin() + to));
}

}  // namespace contact_test

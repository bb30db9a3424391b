// Helpers of the solid-object tests that render: repeatable renders, checks on them, pitch and decay.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "solid_test_util.h"

namespace korvel::test {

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
        solid_host s(name, args, setup.block, setup.mode);
        ASSERT_GE(s.id, 0);
        if (!setup.force1.empty()) s.h.set_signal(s.id, 0, setup.force1);
        if (!setup.force2.empty()) s.h.set_signal(s.id, 1, setup.force2);
        if (!setup.offset.empty()) s.h.set_signal(s.id, 2, setup.offset);
        for (const auto& [inlet, text] : messages) s.h.send_message(s.id, inlet, text);
        out = s.render(setup.samples, setup.outlet);
    });
    return out;
}

// A message of the wrong kind must post one error and reach no handler: the sound that `place`
// then starts must be that of an instance that never had the message.
inline void expect_message_reaches_no_handler(const std::string& name, const std::string& args, int inlet,
                                              const std::string& text, const std::string& place) {
    std::vector<std::string> errors;
    std::vector<float> out;
    korvel::run_on_fresh_thread([&] {
        solid_host s(name, args);
        console_take();
        s.h.send_message(s.id, inlet, text);
        errors = error_texts();
        s.h.send_message(s.id, 0, place);
        out = s.render(4000);
    });
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(out, render(name, args, {{0, place}}));
}

// An untagged message on an inlet must sound as its selector message does, and the message
// must change the sound against `baseline`, or the comparison proves nothing.
inline void expect_untagged_acts_as_tagged(const std::string& name, const std::string& args, const message_list& tagged,
                                           const message_list& untagged, const message_list& baseline,
                                           const render_setup& setup = {}) {
    const std::vector<float> by_selector = render(name, args, tagged, setup);
    EXPECT_EQ(render(name, args, untagged, setup), by_selector);
    EXPECT_NE(render(name, args, baseline, setup), by_selector);
}

// Struck by `place`, knocked on object2 at 1500 samples and pressed together by the offset
// inlet from 3000 to 3200, an instance must render the same samples on `outlet` at block sizes
// 1, 64 and 1000, with separate and with shared buffers.
inline void expect_same_at_every_block_size_and_layout(const std::string& name, const std::string& args,
                                                       const std::string& place, int outlet) {
    const long samples = 5000;
    render_setup setup;
    setup.samples = samples;
    setup.outlet = outlet;
    setup.force2.assign(samples, 0.0f);
    setup.offset.assign(samples, 0.0f);
    for (long n = 1500; n < 1510; ++n) setup.force2[n] = 0.5f;
    for (long n = 3000; n < 3200; ++n) setup.offset[n] = 2e-5f;
    const std::vector<float> reference = render(name, args, {{0, place}}, setup);
    ASSERT_GT(peak(reference), 0.0f);
    for (int block : {1, 64, 1000}) {
        for (korvel::buffer_mode mode : {korvel::buffer_mode::separate, korvel::buffer_mode::shared}) {
            SCOPED_TRACE(block);
            setup.block = block;
            setup.mode = mode;
            EXPECT_EQ(render(name, args, {{0, place}}, setup), reference);
        }
    }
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

// The component of x near f must ring at the frequency of a mode (f, t_e) under the trapezoidal
// rule within 0.05%, and decay between the windows at t0 and t1 at its decay time within
// `decay_tolerance` (a fraction). Gives the measured frequency.
inline double expect_mode(const std::vector<float>& x, long t0, long t1, long len, double f, double t_e, double fs,
                          double decay_tolerance) {
    SCOPED_TRACE(f);
    const discrete_mode want = trapezoidal_mode(f, t_e, fs);
    const double measured = peak_near(x, t0, len, f, fs);
    EXPECT_NEAR(measured, want.freq, 0.0005 * want.freq);
    EXPECT_NEAR(decay_between(x, t0, t1, len, measured, fs), want.decay, decay_tolerance * want.decay);
    return measured;
}

// Struck by "strike -1", a string of tension 500 N, mass 5 g and length 0.5 m (impedance
// sqrt(5)) must sound on `outlet` at its fundamental of 223.6 Hz within `tolerance` (a fraction),
// its period searched for between lags lo and hi.
inline void expect_struck_string_fundamental(const std::string& name, const std::string& args, int outlet, long lo,
                                             long hi, double tolerance) {
    render_setup setup;
    setup.samples = 8192;
    setup.outlet = outlet;
    const std::vector<float> out = render(name, args, {{0, "strike -1"}}, setup);
    ASSERT_TRUE(all_finite(out));
    ASSERT_GT(peak(out), 1e-4f);
    const double f0 = 0.5 * std::sqrt(500.0 * 0.005 / 0.5) / 0.005;
    EXPECT_NEAR(44100.0 / period_of(out, 2000, 4000, lo, hi), f0, tolerance * f0);
}

inline float peak_of(const std::vector<float>& x, long from, long to) {
    return peak(std::vector<float>(x.begin() + from, x.begin() + to));
}

}  // namespace korvel::test

// Tests of the single-bubble model against its own acoustic formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "liquid/bubble_obj.h"

using korvel::bubble_obj;

namespace {

constexpr int rate = 44100;

double damping(double radius_m) { return 0.13 / radius_m + 0.0072 * std::pow(radius_m, 1.5); }

// Renders a started bubble until it falls silent, block by block.
std::vector<float> render_until_silent(bubble_obj& b, int block, int max_samples) {
    std::vector<float> out;
    std::vector<float> buf(block);
    while (b.is_active() && static_cast<int>(out.size()) < max_samples) {
        std::fill(buf.begin(), buf.end(), 0.0f);
        b.render(block, buf.data());
        out.insert(out.end(), buf.begin(), buf.end());
    }
    return out;
}

int last_sounding(const std::vector<float>& x) {
    for (int k = static_cast<int>(x.size()) - 1; k >= 0; --k)
        if (x[k] != 0.0f) return k;
    return -1;
}

// Upward zero crossings, linearly interpolated, in seconds; element k holds the sample at
// (k + 1) / rate.
std::vector<double> upward_crossings(const std::vector<float>& x) {
    std::vector<double> t;
    for (std::size_t k = 1; k < x.size(); ++k)
        if (x[k - 1] < 0.0f && x[k] >= 0.0f) t.push_back((k + x[k - 1] / (x[k - 1] - x[k])) / rate);
    return t;
}

}  // namespace

// With envelope 0 and one-sample blocks the interpolation is exact, so the stop falls on the first
// sample at which t >= 0.1 s and exp(-d t) / Epk < 0.001; a brute scan of t finds it.
TEST(BubbleModel, LengthFollowsTheDampingOfItsRadius) {
    for (float radius_mm : {5.0f, 10.0f, 2.0f}) {
        const double r = radius_mm / 1000.0;
        const double d = damping(r);
        const double dt = 1.0 / rate;
        const double peak = std::exp(-d * dt);
        int stop = 1;
        while (!(stop * dt >= 0.1 && std::exp(-d * stop * dt) / peak < 0.001)) ++stop;

        for (int block : {1, 64, 1000}) {
            bubble_obj b(rate, radius_mm, 0.5f);
            b.start();
            const std::vector<float> out = render_until_silent(b, block, 10 * rate);
            // The stop sample (1-based) adds nothing; the block interpolation of a convex
            // envelope may only delay it, by less than a block.
            const int last = last_sounding(out) + 1;
            EXPECT_GE(last, stop - 2) << radius_mm << " mm, block " << block;
            EXPECT_LE(last, stop + block) << radius_mm << " mm, block " << block;
        }
    }
    // The figures that follow from the formulas: about 0.27 s for 5 mm, 0.53 s for 10 mm.
    bubble_obj five(rate, 5.0f, 0.5f), ten(rate, 10.0f, 0.5f);
    five.start();
    ten.start();
    EXPECT_NEAR(last_sounding(render_until_silent(five, 64, rate)) / double(rate), 0.27, 0.01);
    EXPECT_NEAR(last_sounding(render_until_silent(ten, 64, rate)) / double(rate), 0.53, 0.01);
}

// The phase is f0 (1 + sigma t) t, so the n-th upward zero crossing falls where that product is a
// whole number of cycles; without slope the pitch is 3 / radius.
TEST(BubbleModel, PitchRisesFromThreeOverTheRadius) {
    for (float slope : {0.0f, 0.5f, 2.0f}) {
        const double r = 0.005;
        const double f0 = 3.0 / r;
        const double sigma = damping(r) * slope / 10.0;
        bubble_obj b(rate, 5.0f, slope);
        b.start();
        const std::vector<double> t = upward_crossings(render_until_silent(b, 64, rate));
        ASSERT_GT(t.size(), 100u);
        // The first sample is at t = 1 / rate, so the phase (in cycles) at crossing i is i + 1.
        for (std::size_t i = 0; i < 100; ++i) {
            const double cycles = f0 * (1.0 + sigma * t[i]) * t[i];
            EXPECT_NEAR(cycles, static_cast<double>(i + 1), 0.01) << "slope " << slope;
        }
    }
}

TEST(BubbleModel, EnvelopeZeroStartsAtFullAmplitude) {
    bubble_obj b(rate, 5.0f, 0.0f);
    b.start();
    const double d = damping(0.005);
    const double dt = 1.0 / rate;
    // One-sample blocks: the sample is sin(2 pi f0 t) * exp(-d t) / exp(-d dt).
    for (int k = 1; k <= 200; ++k) {
        float x = 0.0f;
        b.render(1, &x);
        const double t = k * dt;
        const double expected = std::sin(2 * M_PI * 600.0 * t) * std::exp(-d * t) / std::exp(-d * dt);
        EXPECT_NEAR(x, expected, 1e-5) << "sample " << k;
    }
}

TEST(BubbleModel, StrongDampingStillSoundsForATenthOfASecond) {
    bubble_obj b(rate, 0.1f, 0.5f);  // damping 1300 per second: inaudible after 5 ms
    b.start();
    std::vector<float> buf(1);
    for (int k = 0; k < 4409; ++k) b.render(1, buf.data());
    EXPECT_EQ(b.is_active(), 1);
    for (int k = 0; k < 4; ++k) b.render(1, buf.data());
    EXPECT_EQ(b.is_active(), 0);
}

struct start_case {
    const char* name;
    double after_seconds;
    int first_sounding;  // 1-based sample after the call; 0: never within the render
};

// The start window passes at the last sample whose running clock does not pass the start time.
TEST(BubbleModel, ScheduledStartFiresOnceInItsWindow) {
    const start_case cases[] = {
        {"now", 0.0, 0},
        {"less than a sample", 0.5 / rate, 0},
        {"two tenths", 0.2, 8820},
        {"one sample", 1.0 / rate, 1},
    };
    for (const start_case& c : cases) {
        bubble_obj b(rate, 5.0f, 0.5f);
        std::vector<float> warm(37, 0.0f);
        b.render(37, warm.data());  // the clock runs while silent, too
        b.start_after(c.after_seconds);
        std::vector<float> out(10000, 0.0f);
        b.render(10000, out.data());
        int first = 0;
        for (int k = 0; k < 10000 && first == 0; ++k)
            if (out[k] != 0.0f) first = k + 1;
        if (c.first_sounding == 0) {
            EXPECT_EQ(first, 0) << c.name;
        } else {
            EXPECT_NEAR(first, c.first_sounding, 1) << c.name;
        }
    }
}

TEST(BubbleModel, TriggerSoundsAtOnceWhateverTheDelay) {
    bubble_obj b(rate, 5.0f, 0.5f);
    b.trigger(5.0f, 0.5f, 0.0f, 1.0f, 30000);
    float x[2] = {0.0f, 0.0f};
    b.render(2, x);
    EXPECT_NE(x[0], 0.0f);
    EXPECT_NE(x[1], 0.0f);
}

TEST(BubbleModel, SilentBubbleLeavesTheBufferExactly) {
    bubble_obj b(rate, 5.0f, 0.5f);
    std::vector<float> buf(64);
    for (int k = 0; k < 64; ++k) buf[k] = -1.0f + k / 32.0f;
    const std::vector<float> before = buf;
    b.render(64, buf.data());
    EXPECT_EQ(buf, before);
    EXPECT_EQ(b.tick(), 0.0);
}

// stop and start continue from the old elapsed time: no new attack.
TEST(BubbleModel, StopAndStartContinueTheSound) {
    bubble_obj interrupted(rate, 5.0f, 0.5f), straight(rate, 5.0f, 0.5f);
    interrupted.trigger(5.0f, 0.5f, 3.0f, 1.0f, 0);
    straight.trigger(5.0f, 0.5f, 3.0f, 1.0f, 0);
    std::vector<float> a(64, 0.0f), b(64, 0.0f);
    interrupted.render(64, a.data());
    straight.render(64, b.data());
    interrupted.stop();
    std::fill(a.begin(), a.end(), 0.0f);
    interrupted.render(64, a.data());
    EXPECT_EQ(a, std::vector<float>(64, 0.0f));
    interrupted.start();
    std::fill(a.begin(), a.end(), 0.0f);
    std::fill(b.begin(), b.end(), 0.0f);
    interrupted.render(64, a.data());
    straight.render(64, b.data());
    EXPECT_EQ(a, b);
}

TEST(BubbleModel, TickMatchesOneSampleRendersUntilTheStop) {
    bubble_obj by_tick(rate, 5.0f, 0.5f), by_render(rate, 5.0f, 0.5f);
    by_tick.trigger(5.0f, 0.5f, 1.0f, 0.7f, 0);
    by_render.trigger(5.0f, 0.5f, 1.0f, 0.7f, 0);
    int samples = 0;
    while (by_render.is_active()) {
        float x = 0.0f;
        by_render.render(1, &x);
        const double t = by_tick.tick();
        if (by_render.is_active()) {
            ASSERT_NEAR(x, t, 1e-6) << "sample " << samples;
        } else {
            // The stop sample: render adds nothing, tick still returns it.
            EXPECT_EQ(x, 0.0f);
            EXPECT_EQ(by_tick.is_active(), 0);
        }
        ++samples;
    }
    EXPECT_GT(samples, rate / 10);
}

struct bad_bubble {
    const char* name;
    float radius_mm;
    float envelope;
    float amplitude;
};

// Values that make the derived quantities infinite or undefined must neither reach the mix nor
// keep the bubble sounding.
TEST(BubbleModel, BubbleWithoutFiniteValuesAddsNothingAndStops) {
    const float inf = std::numeric_limits<float>::infinity();
    const bad_bubble cases[] = {
        {"zero radius", 0.0f, 0.0f, 1.0f},         {"negative radius", -5.0f, 0.0f, 1.0f},
        {"NaN radius", std::nanf(""), 0.0f, 1.0f}, {"negative envelope", 5.0f, -2.0f, 1.0f},
        {"peak underflows", 5.0f, 1.0e6f, 1.0f},   {"NaN envelope", 5.0f, std::nanf(""), 1.0f},
        {"infinite amplitude", 5.0f, 0.0f, inf},   {"NaN amplitude", 5.0f, 0.0f, std::nanf("")},
    };
    for (const bad_bubble& c : cases) {
        for (bool use_tick : {false, true}) {
            bubble_obj b(rate, 5.0f, 0.5f);
            b.trigger(c.radius_mm, 0.5f, c.envelope, c.amplitude, 0);
            std::vector<float> buf(64, 0.25f);
            if (use_tick) {
                EXPECT_EQ(b.tick(), 0.0) << c.name;
            } else {
                b.render(64, buf.data());
                EXPECT_EQ(buf, std::vector<float>(64, 0.25f)) << c.name;
            }
            EXPECT_EQ(b.is_active(), 0) << c.name << (use_tick ? " (tick)" : " (render)");
            // Corrected, the same bubble sounds again.
            b.trigger(5.0f, 0.5f, 0.0f, 1.0f, 0);
            b.render(64, buf.data());
            EXPECT_NE(buf[10], 0.25f) << c.name;
            EXPECT_EQ(b.is_active(), 1) << c.name;
        }
    }
}

namespace {

// The envelope as its formulas give it: attack constant envelope / 10, the sample period added
// to the time in the attack factor, and the peak taken at sqrt(A / d) plus one sample period.
struct envelope_oracle {
    double a, d, dt, peak;
    envelope_oracle(double envelope, double radius_m) : a(envelope / 10.0), d(damping(radius_m)), dt(1.0 / rate) {
        const double tp = std::sqrt(a / d) + dt;
        peak = std::exp(-a / tp) * std::exp(-d * tp);
    }
    double at(double x) const { return std::exp(-a / (x + dt)) * std::exp(-d * x); }
};

}  // namespace

// One-sample blocks make the block interpolation exact, so every sample is the closed form:
// sin(2 pi f0 (1 + sigma t) t) * amplitude * E(t) / Epk.
TEST(BubbleModel, AttackAndPeakFollowTheEnvelopeFormulas) {
    for (float envelope : {0.5f, 3.0f}) {
        const double r = 0.005, f0 = 600.0, sigma = damping(r) * 0.5 / 10.0;
        const envelope_oracle e(envelope, r);
        bubble_obj b(rate, 1.0f, 0.0f);
        b.trigger(5.0f, 0.5f, envelope, 0.7f, 0);
        double loudest = 0.0;
        for (int k = 1; k <= rate / 4; ++k) {
            float x = 0.0f;
            b.render(1, &x);
            const double t = k * e.dt;
            const double expected = std::sin(2 * M_PI * f0 * (1.0 + sigma * t) * t) * 0.7 * e.at(t) / e.peak;
            ASSERT_NEAR(x, expected, 2e-6) << "envelope " << envelope << ", sample " << k;
            loudest = std::fmax(loudest, std::fabs(x));
        }
        // Normalised to its peak: the loudest sample is the amplitude.
        EXPECT_NEAR(loudest, 0.7, 0.005) << envelope;
    }
}

// The envelope of a block is interpolated from the elapsed time at its start, also for a bubble
// that switches on in the middle of the block: its first sample takes the interpolated value at
// its place in the block, not at the block's first sample.
TEST(BubbleModel, BubbleStartingMidBlockTakesTheBlockInterpolation) {
    constexpr int n = 64;
    const double r = 0.005, f0 = 600.0, sigma = damping(r) * 0.5 / 10.0;
    // A short attack (2 ms), so the block's start and end values differ by orders of magnitude.
    const envelope_oracle e(0.02f, r);
    bubble_obj b(rate, 5.0f, 0.5f);
    b.trigger(5.0f, 0.5f, 0.02f, 1.0f, 0);
    b.stop();  // the envelope set, silent, elapsed 0
    float warm = 0.0f;
    b.render(1, &warm);
    b.start_after(20.0 / rate);  // switches on at sample 20 of the next block, give or take one
    std::vector<float> out(n, 0.0f);
    b.render(n, out.data());
    int first = 0;
    while (first < n && out[first] == 0.0f) ++first;
    ASSERT_NEAR(first + 1, 20, 1);
    const double e0 = e.at(0.0), e1 = e.at(n * e.dt);
    for (int k = first + 1; k <= n; ++k) {
        const double t = (k - first) * e.dt;
        const double m = (e0 + k * (e1 - e0) / n) / e.peak;
        EXPECT_NEAR(out[k - 1], std::sin(2 * M_PI * f0 * (1.0 + sigma * t) * t) * m, 1e-6) << "sample " << k;
    }
}

// ring_peak~: the rolling ball against a brute scan of its window, its delay, and hostile input.
#include <cmath>
#include <random>

#include "console_texts.h"
#include "instance_fixture.h"
#include "signals.h"

using korvel::test::audio_settings;
using korvel::test::count_of;
using korvel::test::instance;

namespace {

const std::string jump = "ring_peak~: signal-jumps bigger than radius!";
const std::string overrun = "circ_buffer_1float2int: Overrun!";
const std::string underrun = "ring_peak: Buffer-underrun!";

// Brute scan of the rolling ball. The profile starts with `capacity` zeros at positions 0 to
// capacity - 1; every input sample that is stored lands one position after the last one, and a
// sample lost to an overrun takes no position. The ball's centre at position n (the output of
// sample n) is the largest height + sqrt(R^2 - d^2) over the profile stored before sample n
// within horizontal distance R.
std::vector<double> brute_ball(const std::vector<float>& x, const std::vector<bool>& lost, int capacity, double radius,
                               double step) {
    std::vector<double> height(static_cast<std::size_t>(capacity), 0.0);
    std::vector<std::size_t> arrival(static_cast<std::size_t>(capacity), 0);  // sample after which it is known
    for (std::size_t j = 0; j < x.size(); ++j) {
        if (lost[j]) continue;
        height.push_back(x[j]);
        arrival.push_back(j + 1);
    }
    std::vector<double> y(x.size());
    const long reach = static_cast<long>(std::floor(radius / step));
    for (long n = 0; n < static_cast<long>(x.size()); ++n) {
        double best = -HUGE_VAL;
        for (long q = std::max(0L, n - reach); q <= n + reach && q < static_cast<long>(height.size()); ++q) {
            if (arrival[static_cast<std::size_t>(q)] > static_cast<std::size_t>(n)) break;
            const double d = (q - n) * step;
            best =
                std::max(best, height[static_cast<std::size_t>(q)] + std::sqrt(std::max(0.0, radius * radius - d * d)));
        }
        y[static_cast<std::size_t>(n)] = best;
    }
    return y;
}

// Renders sample by sample, noting which samples were lost to an overrun.
std::vector<float> render_noting_losses(instance& r, const std::vector<std::vector<float>>& inputs,
                                        std::vector<bool>& lost, long& underruns) {
    const std::size_t n = inputs[0].size();
    for (std::size_t i = 0; i < inputs.size(); ++i) r.h.set_signal(r.id, static_cast<int>(i), inputs[i]);
    lost.assign(n, false);
    underruns = 0;
    for (std::size_t k = 0; k < n; ++k) {
        EXPECT_TRUE(r.h.run(1));
        const std::vector<std::string> texts = korvel::test::console_texts();
        lost[k] = count_of(texts, overrun) > 0;
        underruns += count_of(texts, underrun);
    }
    return r.h.signal_output(r.id, 0);
}

// A smooth random profile: a sum of a few seeded sinusoids.
std::vector<float> smooth_profile(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> freq(0.002, 0.05), phase(0.0, 6.283), amp(0.05, 0.4);
    double f[4], p[4], a[4];
    for (int i = 0; i < 4; ++i) f[i] = freq(gen), p[i] = phase(gen), a[i] = amp(gen);
    std::vector<float> x(n);
    for (std::size_t k = 0; k < n; ++k) {
        double v = 0.0;
        for (int i = 0; i < 4; ++i) v += a[i] * std::sin(f[i] * k + p[i]);
        x[k] = static_cast<float>(v);
    }
    return x;
}

}  // namespace

// Radius, velocity and capacity such that the window (R sr / v samples each side) lies within
// the look-ahead: the output is never above the brute maximum and, since candidates are pruned
// with a ball 1 % smaller, at most 2 % of R below it.
TEST(RingPeak, MatchesABruteScanOfTheRollingBall) {
    struct ball_case {
        int capacity;
        float radius;
        float velocity;  // per second; one sample step is velocity / 44100
        unsigned seed;
    };
    const ball_case cases[] = {
        {64, 0.05f, 44100.0f * 0.002f, 1},
        {64, 0.2f, 44100.0f * 0.01f, 2},
        {128, 0.5f, 44100.0f * 0.01f, 3},
        {256, 1.0f, 44100.0f * 0.01f, 4},
    };
    for (const ball_case& c : cases) {
        instance r("ring_peak~", std::to_string(c.capacity), audio_settings{44100.0f, 1});
        const std::size_t n = 6000;
        const std::vector<float> x = smooth_profile(n, c.seed);
        std::vector<bool> lost;
        long underruns = 0;
        const std::vector<float> out = render_noting_losses(
            r, {x, std::vector<float>(n, c.radius), std::vector<float>(n, c.velocity)}, lost, underruns);
        EXPECT_EQ(underruns, 0) << "seed " << c.seed;
        const long losses = std::count(lost.begin(), lost.end(), true);
        const double step = static_cast<double>(c.velocity) / 44100.0;
        const std::vector<double> expected = brute_ball(x, lost, c.capacity, c.radius, step);
        double worst = 0.0;
        for (std::size_t k = 0; k < n; ++k) {
            ASSERT_LE(out[k], expected[k] + 1e-5 * (1.0 + std::fabs(expected[k])))
                << "seed " << c.seed << " sample " << k;
            worst = std::max(worst, expected[k] - out[k]);
        }
        EXPECT_LE(worst, 0.02 * c.radius) << "seed " << c.seed;
        std::printf("capacity %d radius %g: %ld samples lost, worst shortfall %g\n", c.capacity, c.radius, losses,
                    worst);
    }
}

// Radius 0: every sample jumps; the first is lost to the full buffer, every later one is stored
// with switch value 0 and is the contact exactly at its own position. The output is 0 for the
// first `capacity` samples, then the input delayed by capacity - 1.
TEST(RingPeak, ZeroRadiusDelaysTheInput) {
    for (int capacity : {3, 16, 100}) {
        instance r("ring_peak~", std::to_string(capacity));
        const std::size_t n = 1024;
        std::vector<float> x(n);
        for (std::size_t k = 0; k < n; ++k) x[k] = static_cast<float>(k + 1);
        const std::vector<float> out =
            r.render(static_cast<long>(n), {x, std::vector<float>(n, 0.0f), std::vector<float>(n, 44100.0f)});
        const std::vector<std::string> texts = korvel::test::console_texts();
        EXPECT_EQ(count_of(texts, jump), 1024) << capacity;
        EXPECT_EQ(count_of(texts, overrun), 1) << capacity;
        for (std::size_t k = 0; k < n; ++k) {
            const float expected = k < static_cast<std::size_t>(capacity) ? 0.0f : x[k - capacity + 1];
            ASSERT_EQ(out[k], expected) << "capacity " << capacity << " sample " << k;
        }
    }
}

// A constant 0 from the start, with the ball wider than one sample step: the first sample is
// lost to the full buffer, no later one prunes another, and the output is the radius. (With a
// radius thousands of steps wide the geometry's rounding may prune a candidate anyway.)
TEST(RingPeak, ConstantZeroGivesTheRadius) {
    for (float radius : {0.001f, 0.01f, 0.05f}) {
        instance r("ring_peak~", "32");
        const std::vector<float> out = r.render(640, {std::vector<float>(640, 0.0f), std::vector<float>(640, radius),
                                                      std::vector<float>(640, 44100.0f * 0.0005f)});
        const std::vector<std::string> texts = korvel::test::console_texts();
        EXPECT_EQ(count_of(texts, overrun), 1) << radius;
        EXPECT_EQ(texts.size(), 1u) << radius;
        for (float v : out) ASSERT_EQ(v, radius);
    }
}

// Velocity 0, negative, NaN or infinite, NaN or infinite radius and input: the contact search
// never empties the buffer, switch values saturate, and once ordinary input returns the
// output is finite again within two buffer lengths.
TEST(RingPeak, HostileInputLeavesItWorking) {
    const float nan = std::nanf("");
    const float inf = HUGE_VALF;
    const float odd[] = {0.0f, -0.0f, nan, inf, -inf, 1e-30f, -1e-30f, 1e30f, -44100.0f, 3e38f};
    std::mt19937 gen(5);
    std::uniform_int_distribution<int> pick(0, 9);
    std::uniform_real_distribution<float> plain(-1.0f, 1.0f);
    for (int capacity : {3, 17, 256}) {
        instance r("ring_peak~", std::to_string(capacity));
        const std::size_t hostile = 20000, n = hostile + 4 * static_cast<std::size_t>(capacity) + 640;
        std::vector<float> x(n), radius(n), velocity(n);
        for (std::size_t k = 0; k < n; ++k) {
            const bool bad = k < hostile;
            x[k] = bad && pick(gen) < 3 ? odd[pick(gen)] : plain(gen);
            radius[k] = bad && pick(gen) < 3 ? odd[pick(gen)] : 0.1f;
            velocity[k] = bad && pick(gen) < 5 ? odd[pick(gen)] : 441.0f;
        }
        const std::vector<float> out = r.render(static_cast<long>(n), {x, radius, velocity});
        console_take();
        for (std::size_t k = hostile + 2 * static_cast<std::size_t>(capacity); k < n; ++k)
            ASSERT_TRUE(std::isfinite(out[k])) << "capacity " << capacity << " sample " << k;
        // And it still rolls: the last output lies on the ordinary profile within one radius.
        EXPECT_LE(std::fabs(out[n - 1]), 1.0f + 0.1f + 1e-6f) << capacity;
    }
}

// A rise that prunes every candidate but the tail: a buffer of 3 under a ball ten sample steps
// wide. The first two samples each post the underrun and are stored after the tail, where the
// contact moves on to them as the brute scan says.
TEST(RingPeak, UnderrunStoresTheSampleAfterTheTail) {
    instance r("ring_peak~", "3", audio_settings{44100.0f, 1});
    const std::size_t n = 12;
    const std::vector<float> x(n, 1.0f);
    r.h.set_signal(r.id, 0, x);
    r.h.set_signal(r.id, 1, std::vector<float>(n, 1.0f));
    r.h.set_signal(r.id, 2, std::vector<float>(n, 4410.0f));
    std::vector<bool> lost(n, false);
    for (std::size_t k = 0; k < n; ++k) {
        ASSERT_TRUE(r.h.run(1));
        const std::vector<std::string> texts = korvel::test::console_texts();
        if (k < 2)
            EXPECT_EQ(texts, std::vector<std::string>{underrun}) << "sample " << k;
        else
            EXPECT_EQ(count_of(texts, underrun), 0) << "sample " << k;
        lost[k] = count_of(texts, overrun) > 0;
    }
    const std::vector<float>& out = r.h.signal_output(r.id, 0);
    const std::vector<double> expected = brute_ball(x, lost, 3, 1.0, 0.1);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_NEAR(out[1], 1.0 + std::sqrt(1.0 - 0.2 * 0.2), 1e-6);  // on the first sample, 2 steps ahead
    for (std::size_t k = 0; k < n; ++k) ASSERT_NEAR(out[k], expected[k], 1e-6) << "sample " << k;
}

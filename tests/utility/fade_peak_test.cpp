// fade_peak~: the held value against a brute peak hold with linear decay, and its odd steps.
#include <cmath>
#include <random>

#include "console_texts.h"
#include "instance_fixture.h"
#include "signals.h"

using korvel::test::audio_settings;
using korvel::test::instance;

namespace {

// Brute peak hold: at each sample the largest of every input so far, less the fall since it.
std::vector<double> brute_peak_hold(const std::vector<float>& x, double decrement) {
    std::vector<double> y(x.size());
    for (std::size_t n = 0; n < x.size(); ++n) {
        double best = -HUGE_VAL;
        for (std::size_t k = 0; k <= n; ++k) best = std::max(best, x[k] - static_cast<double>(n - k) * decrement);
        y[n] = best;
    }
    return y;
}

}  // namespace

TEST(FadePeak, MatchesABrutePeakHoldWithLinearDecay) {
    struct hold_case {
        float rate;
        const char* step;
    };
    for (const hold_case c : {hold_case{44100.0f, "0.02"}, hold_case{48000.0f, "0.005"}, hold_case{8000.0f, "0.1"}}) {
        instance r("fade_peak~", c.step, audio_settings{c.rate});
        std::mt19937 gen(99);
        std::uniform_real_distribution<float> floor_noise(-0.2f, 0.2f);
        std::uniform_real_distribution<float> peak(0.0f, 1.0f);
        std::vector<float> x(3000);
        for (std::size_t k = 0; k < x.size(); ++k) x[k] = k % 211 == 5 ? peak(gen) : floor_noise(gen);
        const double decrement = static_cast<float>(1.0 / (c.rate * std::stod(c.step)));
        const std::vector<double> expected = brute_peak_hold(x, decrement);
        const std::vector<float> out = r.render(static_cast<long>(x.size()), {x});
        for (std::size_t n = 0; n < x.size(); ++n)
            ASSERT_NEAR(out[n], expected[n], 2e-5) << c.rate << " Hz, step " << c.step << ", sample " << n;
    }
}

// Step 0.5 at 44100 Hz: after a single 1.0 the output falls by 1/22050 per sample and meets
// the zero input about 22050 samples later, then equals it.
TEST(FadePeak, SingleImpulseFallsForStepSeconds) {
    instance r("fade_peak~", "0.5");
    std::vector<float> x(23000, 0.0f);
    x[0] = 1.0f;
    const std::vector<float> out = r.render(static_cast<long>(x.size()), {x});
    const double decrement = static_cast<float>(1.0 / 22050.0);
    long zero_from = -1;
    for (std::size_t n = 0; n < out.size(); ++n) {
        if (zero_from < 0 && out[n] == 0.0f) zero_from = static_cast<long>(n);
        if (zero_from < 0)
            ASSERT_NEAR(out[n], 1.0 - n * decrement, 1e-3) << n;
        else
            ASSERT_EQ(out[n], 0.0f) << n;
    }
    EXPECT_NEAR(zero_from, 22050, 20);
}

// Step 0, none, or an atom that is not a number: the fall is infinite and the output is the input.
TEST(FadePeak, ZeroStepPassesTheInput) {
    const std::vector<float> x = {0.5f, -1.0f, 0.25f, 3.0f, 2.0f, -7.0f};
    for (const char* args : {"0", "0.0", "", "foo"}) {
        instance r("fade_peak~", args);
        const std::vector<float> out = r.render(6, {x});
        EXPECT_EQ(out, x) << args;
    }
}

// A negative step makes the held value climb by the magnitude of the decrement.
TEST(FadePeak, NegativeStepClimbs) {
    instance r("fade_peak~", "-0.5");
    const std::vector<float> out = r.render(1000, {std::vector<float>(1000, 0.0f)});
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_NEAR(out[999], 999.0 / 22050.0, 1e-5);
    for (std::size_t n = 1; n < out.size(); ++n) ASSERT_GT(out[n], out[n - 1]);
}

// "step" and the untagged float on inlet 1 set the same fall as the creation argument.
TEST(FadePeak, StepMessagesSetTheFall) {
    std::vector<float> x(2000, 0.0f);
    x[3] = 1.0f;
    instance expected("fade_peak~", "0.01");
    const std::vector<float> reference = expected.render(2000, {x});
    instance a("fade_peak~", "3.0");
    a.h.send(a.id, 0, "step", "0.01");
    instance b("fade_peak~", "3.0");
    b.h.send_float(b.id, 1, 0.01);
    EXPECT_TRUE(korvel::test::same_bits(a.render(2000, {x}), reference));
    EXPECT_TRUE(korvel::test::same_bits(b.render(2000, {x}), reference));
}

// A NaN input is output as it is and forgotten at the next sample; so is an infinite one,
// which would otherwise be held for ever, whatever the step.
TEST(FadePeak, NonFiniteInputIsForgottenAtTheNextSample) {
    instance r("fade_peak~", "0.5");
    std::vector<float> x(64, 0.25f);
    x[10] = std::nanf("");
    x[20] = HUGE_VALF;
    x[30] = -HUGE_VALF;
    const std::vector<float> out = r.render(64, {x});
    EXPECT_TRUE(std::isnan(out[10]));
    EXPECT_EQ(out[11], 0.25f);
    EXPECT_EQ(out[20], HUGE_VALF);
    EXPECT_EQ(out[21], 0.25f);
    EXPECT_EQ(out[30], 0.25f - static_cast<float>(1.0 / 22050.0));
    EXPECT_EQ(out[31], 0.25f);
}

// Before any sample nothing is held: the first output is the first input, however low.
TEST(FadePeak, FirstSampleIsTheInput) {
    instance r("fade_peak~", "0.5");
    const std::vector<float> out = r.render(2, {{-3.0f, -5.0f}});
    EXPECT_EQ(out[0], -3.0f);
    EXPECT_EQ(out[1], static_cast<float>(-3.0 - static_cast<float>(1.0 / 22050.0)));
}

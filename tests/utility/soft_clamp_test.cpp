// soft_clamp~: the ratio band per millisecond, the held 0, "reset", and recovery from bad states.
#include <cfloat>
#include <cmath>
#include <random>

#include "console_texts.h"
#include "instance_fixture.h"
#include "signals.h"

using korvel::test::audio_settings;
using korvel::test::instance;

namespace {

// The per-sample factor of expmax x at a rate: x^(1000 / rate), as single-precision values.
double band(double expmax, float rate) {
    return static_cast<float>(std::pow(expmax, static_cast<double>(static_cast<float>(1000.0 / rate))));
}

}  // namespace

// A step from 1 to 100 with expmax 10 at 44100 Hz: the output climbs by K per sample, so by 10
// per millisecond, reaching 100 after about 2 ms, then follows the input.
TEST(SoftClamp, StepClimbsByTheBandFactorPerSample) {
    instance r("soft_clamp~", "10.0");
    const double K = band(10.0, 44100.0f);
    EXPECT_NEAR(K, 1.0536, 1e-4);
    std::vector<float> in(512, 100.0f);
    std::fill(in.begin() + 256, in.end(), 1.0f);
    const std::vector<float> out = r.render(512, {in});
    int reached = -1;
    for (int k = 0; k < 200; ++k) {
        const double expected = std::min(100.0, std::pow(K, k + 1));
        ASSERT_NEAR(out[k], expected, expected * 1e-5) << "sample " << k;
        if (reached < 0 && out[k] == 100.0f) reached = k;
    }
    EXPECT_EQ(reached, static_cast<int>(std::ceil(std::log(100.0) / std::log(K))) - 1);
    EXPECT_NEAR(reached, 89, 1);
    // Falling back to 1: shrinking by 1/K per sample, the same 2 ms.
    for (int k = 0; k < 200; ++k) {
        const double expected = std::max(1.0, 100.0 / std::pow(K, k + 1));
        ASSERT_NEAR(out[256 + k], expected, expected * 1e-5) << "sample " << k;
    }
}

// For any positive input the log of the output moves by at most ln K per sample, and the
// output takes the input exactly whenever the input lies within the band around it.
TEST(SoftClamp, RandomInputStaysWithinTheBand) {
    for (float rate : {8000.0f, 44100.0f, 96000.0f}) {
        instance r("soft_clamp~", "50.0", audio_settings{rate});
        const double K = band(50.0, rate);
        std::mt19937 gen(1234);
        std::lognormal_distribution<float> dist(0.0f, 0.1f);
        std::vector<float> in(4000);
        for (float& v : in) v = dist(gen);
        const std::vector<float> out = r.render(4000, {in});
        double previous = 1.0;
        long taken = 0;
        for (std::size_t k = 0; k < in.size(); ++k) {
            const double ratio = out[k] / previous;
            ASSERT_LE(ratio, K * (1 + 1e-6)) << rate << " sample " << k;
            ASSERT_GE(ratio, 1 / K * (1 - 1e-6)) << rate << " sample " << k;
            const double wanted = in[k] / previous;
            if (wanted <= K * (1 - 1e-6) && wanted >= 1 / K * (1 + 1e-6)) {
                ASSERT_EQ(out[k], in[k]) << rate << " sample " << k;
                ++taken;
            }
            previous = out[k];
        }
        EXPECT_GT(taken, 100) << rate;
    }
}

// expmax 1 or below, or none: both bounds are 1, so the output holds its state.
TEST(SoftClamp, UnitBandHoldsTheState) {
    for (const char* args : {"1.0", "0.25", "", "foo"}) {
        instance r("soft_clamp~", args);
        const std::vector<float> out = r.render(64, {std::vector<float>(64, 3.0f)});
        for (float v : out) ASSERT_EQ(v, 1.0f) << args;
    }
    instance r("soft_clamp~", "10.0");
    r.h.send(r.id, 0, "expmax", "0.5");
    EXPECT_EQ(korvel::test::console_texts(), std::vector<std::string>{"soft_clamp~: expmax < 1!!! Forcing to 1."});
    r.h.send_float(r.id, 1, -3.0);
    EXPECT_EQ(korvel::test::console_texts(), std::vector<std::string>{"soft_clamp~: expmax < 1!!! Forcing to 1."});
    std::vector<float> in(64, 3.0f);
    in[10] = 1.0f;  // ratio exactly 1 is taken over, any other is not
    const std::vector<float> out = r.render(64, {in});
    for (float v : out) ASSERT_EQ(v, 1.0f);
}

// The untagged float on inlet 1 does what "expmax" does.
TEST(SoftClamp, FloatOnInletOneSetsExpmax) {
    std::vector<float> in(500, 40.0f);
    instance a("soft_clamp~", "1.0");
    a.h.send(a.id, 0, "expmax", "3.0");
    instance b("soft_clamp~", "1.0");
    b.h.send_float(b.id, 1, 3.0);
    instance c("soft_clamp~", "3.0");
    const std::vector<float> expected = c.render(500, {in});
    EXPECT_TRUE(korvel::test::same_bits(a.render(500, {in}), expected));
    EXPECT_TRUE(korvel::test::same_bits(b.render(500, {in}), expected));
}

// The follower never changes sign by itself: a negative input shrinks a positive state.
TEST(SoftClamp, NegativeInputShrinksAndKeepsTheSign) {
    instance r("soft_clamp~", "10.0");
    const double K = band(10.0, 44100.0f);
    const std::vector<float> out = r.render(100, {std::vector<float>(100, -5.0f)});
    for (int k = 0; k < 100; ++k) {
        const double expected = std::pow(K, -(k + 1));
        ASSERT_GT(out[k], 0.0f);
        ASSERT_NEAR(out[k], expected, expected * 1e-5) << "sample " << k;
    }
}

// "reset" puts any value in the state: 0 holds the output at 0 until another reset; a value
// that is not a number makes the next sample take the input.
TEST(SoftClamp, ResetSetsTheState) {
    instance r("soft_clamp~", "10.0");
    r.h.set_signal(r.id, 0, std::vector<float>(1024, 2.0f));
    auto out = [&r](std::size_t k) { return r.h.signal_output(r.id, 0).at(k); };
    r.h.send(r.id, 0, "reset", "0.0");
    ASSERT_TRUE(r.h.run(2));
    for (std::size_t k = 0; k < 128; ++k) ASSERT_EQ(out(k), 0.0f);
    r.h.send(r.id, 0, "reset", "1.9");
    ASSERT_TRUE(r.h.run(1));
    EXPECT_EQ(out(128), 2.0f);
    r.h.send(r.id, 0, "reset", "-4.0");
    ASSERT_TRUE(r.h.run(1));
    EXPECT_EQ(out(192), static_cast<float>(-4.0 / band(10.0, 44100.0f)));
    t_atom nan_atom;
    atom_setfloat(&nan_atom, std::nan(""));
    r.h.send(r.id, 0, "reset", std::vector<t_atom>{nan_atom});
    ASSERT_TRUE(r.h.run(1));
    EXPECT_EQ(out(256), 2.0f);
}

// A state of exactly 0 ignores every input, whatever its sign or kind, until "reset".
TEST(SoftClamp, HeldZeroIgnoresEveryInput) {
    instance r("soft_clamp~", "10.0");
    r.h.send(r.id, 0, "reset", "0.0");
    const std::vector<float> in = {2.0f, -3.0f, 0.0f, -0.0f, std::nanf(""), HUGE_VALF, -HUGE_VALF, -1e-30f, 1e-45f};
    const std::vector<float> out = r.render(static_cast<long>(in.size()), {in});
    for (std::size_t k = 0; k < in.size(); ++k) ASSERT_EQ(out[k], 0.0f) << "input " << in[k];
}

// A state that is not finite is forgotten at the next sample, which takes the input: a NaN
// input passes once; an infinite "reset" (beyond single precision) would otherwise be kept for
// ever, since every input divided by it gives 0 or NaN.
TEST(SoftClamp, NonFiniteStateIsForgotten) {
    instance r("soft_clamp~", "10.0");
    std::vector<float> in(256, 0.5f);
    in[3] = std::nanf("");
    r.h.send(r.id, 0, "reset", "0.5");
    r.h.set_signal(r.id, 0, in);
    ASSERT_TRUE(r.h.run(1));
    const std::vector<float> first = r.h.signal_output(r.id, 0);
    EXPECT_EQ(first[2], 0.5f);
    EXPECT_TRUE(std::isnan(first[3]));
    EXPECT_EQ(first[4], 0.5f);
    for (const char* value : {"1e39", "-1e39"}) {
        r.h.send(r.id, 0, "reset", value);
        ASSERT_TRUE(r.h.run(1));
        const std::vector<float>& out = r.h.signal_output(r.id, 0);
        EXPECT_EQ(out[out.size() - 64], 0.5f) << value;
    }
}

// Silence shrinks the state toward 0, but never into the held 0 that only "reset" chooses: at
// 8000 Hz with expmax 256 the factor is 1/2 and the state stops at the smallest normal float,
// from which an input brings it back.
TEST(SoftClamp, SilenceNeverRoundsIntoTheHeldZero) {
    instance r("soft_clamp~", "256.0", audio_settings{8000.0f});
    EXPECT_EQ(band(256.0, 8000.0f), 2.0);
    std::vector<float> in(1200, 0.0f);
    for (std::size_t k = 400; k < in.size(); ++k) in[k] = 1.0f;
    const std::vector<float> out = r.render(1200, {in});
    EXPECT_EQ(out[399], FLT_MIN);
    EXPECT_EQ(out[1199], 1.0f);
}

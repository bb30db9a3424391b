// Tests of droplet~, fizzle~ and splash~ through the headless host.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "console_texts.h"
#include "headless/headless.h"
#include "host/console.h"
#include "instance_fixture.h"
#include "liquid/splash_tables.h"
#include "registration.h"
#include "signals.h"

using korvel::host;
using korvel::test::all_finite;
using korvel::test::audio_settings;
using korvel::test::console_has;
using korvel::test::console_texts;
using korvel::test::instance;
using korvel::test::peak;

namespace {

int first_sounding(const std::vector<float>& x, int from = 0) {
    for (int k = from; k < static_cast<int>(x.size()); ++k)
        if (x[k] != 0.0f) return k;
    return -1;
}

int last_sounding(const std::vector<float>& x) {
    for (int k = static_cast<int>(x.size()) - 1; k >= 0; --k)
        if (x[k] != 0.0f) return k;
    return -1;
}

// Brute replay of a model clock that advances by 1 / clock_rate per sample from 0: the 0-based
// output sample at which a start time `after` seconds ahead opens its window.
int window_sample(double clock_rate, double after) {
    double clock = 0.0;
    const double dt = 1.0 / clock_rate;
    for (int k = 0;; ++k) {
        clock += dt;
        if (after - dt < clock && clock <= after) return k;
        if (clock > after) return -1;
    }
}

// The bubble's phase f0 (1 + sigma t) t, t counted from the sample before `start`, is a whole
// number of cycles at each of its first `cycles` upward zero crossings (linearly interpolated).
testing::AssertionResult crossings_follow_phase(const std::vector<float>& x, int start, double rate, double f0,
                                                double sigma, int cycles) {
    int cycle = 0;
    for (int k = start + 1; k < static_cast<int>(x.size()) && cycle < cycles; ++k) {
        if (!(x[k - 1] < 0.0f && x[k] >= 0.0f)) continue;
        const double t = (k - start + x[k - 1] / (x[k - 1] - x[k])) / rate;
        ++cycle;
        const double phase = f0 * (1.0 + sigma * t) * t;
        if (std::fabs(phase - cycle) > 0.01)
            return testing::AssertionFailure() << "crossing " << cycle << " at phase " << phase;
    }
    if (cycle < cycles) return testing::AssertionFailure() << "only " << cycle << " crossings";
    return testing::AssertionSuccess();
}

struct class_case {
    const char* name;
    std::vector<std::string> inlet_assists;  // after inlet 0, all float inlets
    const char* description;
};

const class_case classes[] = {
    {"droplet~", {"bubble radius", "bubble pitch-slope"}, "   droplet~: Radially oscillating bubble."},
    {"fizzle~",
     {"bubble mean radius", "bubble radius variance", "bubble mean pitch-slope", "bubble pitch-slope variance",
      "bubble amplitude variance", "bubble envelope", "bubbles per sec"},
     "   fizzle~: Population of bubbles."},
    {"splash~", {"bubble radius", "bubble pitch-slope", "amp1", "amp2", "amp3"}, "   splash~: Splash event."},
};

}  // namespace

// Inlet 0 takes anything; the others are all float inlets; one signal outlet.
TEST(LiquidObjects, RegistrationInletsAndAssistTexts) {
    for (const class_case& c : classes) {
        korvel::test::registration want{
            {c.name},    true, std::nullopt, {{xlet_kind::anything, ""}}, {{xlet_kind::signal, "signal out"}},
            std::nullopt};
        for (const std::string& assist : c.inlet_assists) want.inlets.push_back({xlet_kind::float_number, assist});
        korvel::test::expect_registration(c.name, want);
    }
}

TEST(LiquidObjects, CreationPostsBannerAndCompletion) {
    for (const class_case& c : classes) {
        host h;
        console_take();
        ASSERT_GE(h.create(c.name), 0) << c.name;
        std::vector<std::string> expected = korvel::test::banner(c.description);
        expected.push_back(std::string(c.name) + ": External initialization completed.");
        EXPECT_EQ(console_texts(), expected) << c.name;
    }
}

TEST(LiquidObjects, CreationArgumentsAreRefused) {
    for (const class_case& c : classes) {
        for (const char* args : {"1", "0.5", "foo", "1 2"}) {
            host h;
            console_take();
            EXPECT_EQ(h.create(c.name, args), -1) << c.name << " " << args;
            bool error_posted = false;
            for (const console_entry& e : console_take()) error_posted |= e.channel == console_channel::error;
            EXPECT_TRUE(error_posted) << c.name << " " << args;
            EXPECT_EQ(h.instances(), 0);
        }
    }
}

// Every allocation that creation makes is failed in turn: each failure refuses the instance,
// and a failed model is posted with the object's name.
TEST(LiquidObjects, ModelThatCannotBeMadeRefusesTheInstance) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"droplet~", {"droplet~: !!! Creation of new bubble_obj failed!"}},
        {"fizzle~", {"fizzle~: !!! Creation of new bubble_population_obj failed!"}},
        {"splash~",
         {"splash~: !!! Creation of new bubble_obj failed!", "splash~: !!! Creation of new splash_player_obj failed!",
          "splash~: !!! Creation of new scratch block failed!"}},
    };
    for (const auto& [name, failures] : cases) {
        std::vector<std::string> seen;
        long nth = 1;
        for (; nth < 1000; ++nth) {
            host h;
            ASSERT_GE(h.create(name), 0);  // loads the plug-in before counting
            console_take();
            const int id = h.create(name, "", nth);
            const std::vector<std::string> texts = console_texts();
            if (id >= 0) break;
            for (const std::string& f : failures)
                if (console_has(texts, f)) seen.push_back(f);
            EXPECT_FALSE(console_has(texts, std::string(name) + ": External initialization completed."));
        }
        EXPECT_LT(nth, 1000) << name;
        for (const std::string& f : failures) EXPECT_TRUE(console_has(seen, f)) << f;
    }
}

// The drop's length and pitch against the bubble formulas: 5 mm, slope 0.5, envelope 0. The
// envelope exp(-d t) / exp(-d / rate) falls below 0.001 at t*, so with 64-sample blocks the last
// sounding sample lies within a block after t*; the phase f0 (1 + sigma t) t is a whole number of
// cycles at each upward zero crossing.
TEST(LiquidObjects, DropletPitchAndLengthFollowTheFormulas) {
    for (float rate : {44100.0f, 48000.0f}) {
        instance d("droplet~", "", audio_settings{rate});
        d.h.send(d.id, 0, "bang");
        const std::vector<float> out = d.run_blocks(rate / 64);
        const double r = 0.005;
        const double damping = 0.13 / r + 0.0072 * std::pow(r, 1.5);
        const double f0 = 3.0 / r;
        const double sigma = damping * 0.5 / 10.0;
        const double t_stop = (std::log(1000.0) - damping / rate) / damping;
        const int last = last_sounding(out);
        EXPECT_GE(last + 2, t_stop * rate) << rate;
        EXPECT_LE(last, t_stop * rate + 64) << rate;

        EXPECT_TRUE(crossings_follow_phase(out, 0, rate, f0, sigma, 150)) << "rate " << rate;
    }
}

TEST(LiquidObjects, DropletBangWhileSoundingChangesNothingAndRestartsAfter) {
    instance once("droplet~"), twice("droplet~");
    once.h.send(once.id, 0, "bang");
    twice.h.send(twice.id, 0, "bang");
    once.run_blocks(50);
    twice.run_blocks(50);
    twice.h.send(twice.id, 0, "bang");
    // Each output holds every sample since the start: the first 50 blocks and these.
    const std::vector<float> a = once.run_blocks(300), b = twice.run_blocks(300);
    EXPECT_EQ(a, b);
    const int len = last_sounding(a) + 1;
    ASSERT_LT(len, 300 * 64);
    // Stopped: the next bang plays the same drop again from its beginning.
    once.h.send(once.id, 0, "bang");
    const std::vector<float> again = once.run_blocks(350);
    ASSERT_EQ(again.size(), 2 * a.size());
    EXPECT_TRUE(std::equal(a.begin(), a.begin() + len, again.begin() + a.size()));
}

TEST(LiquidObjects, SilentObjectsOutputExactZeros) {
    for (const char* name : {"droplet~", "splash~", "fizzle~"}) {
        instance s(name);
        const std::vector<float> out = s.run_blocks(100);
        EXPECT_EQ(out, std::vector<float>(out.size(), 0.0f)) << name;
        EXPECT_EQ(std::count_if(out.begin(), out.end(), [](float v) { return std::signbit(v); }), 0) << name;
    }
}

// The player's clock runs at 44100 Hz whatever the host rate, the bubble's at the host rate.
TEST(LiquidObjects, SplashTimingAtTwoRates) {
    for (float rate : {44100.0f, 48000.0f}) {
        const int t1 = window_sample(44100.0, 0.1);
        const int t2 = window_sample(44100.0, 0.2);
        const int tb = window_sample(rate, 0.2);
        // 0-based; the running clock's rounding decides between neighbouring samples.
        EXPECT_NEAR(t1, 4409, 2);
        EXPECT_NEAR(t2, 8819, 2);
        EXPECT_NEAR(tb, rate == 44100.0f ? 8819 : 9599, 2);

        instance tables("splash~", "", audio_settings{rate}), bubble("splash~", "", audio_settings{rate});
        tables.h.send_float(tables.id, 3, 0.5);   // amp1
        tables.h.send_float(tables.id, 4, 0.0);   // amp2: no bubble
        tables.h.send_float(tables.id, 5, 0.25);  // amp3
        bubble.h.send_float(bubble.id, 3, 0.0);
        bubble.h.send_float(bubble.id, 4, 1.0);
        bubble.h.send_float(bubble.id, 5, 0.0);
        tables.h.send(tables.id, 0, "bang");
        bubble.h.send(bubble.id, 0, "bang");
        const std::vector<float> out = tables.run_blocks(700);
        for (int k = 0; k < static_cast<int>(out.size()); ++k) {
            double expected = 0.0;
            if (k >= t1 && k - t1 < korvel::splash_table1_length - 1) expected += 0.5f * korvel::splash_table1[k - t1];
            if (k >= t2 && k - t2 < korvel::splash_table2_length - 1) expected += 0.25f * korvel::splash_table2[k - t2];
            ASSERT_EQ(out[k], static_cast<float>(expected)) << "rate " << rate << ", sample " << k;
        }
        const std::vector<float> b = bubble.run_blocks(700);
        EXPECT_EQ(first_sounding(b), tb) << rate;
        // 10 mm bubble: about half a second.
        EXPECT_NEAR((last_sounding(b) - tb) / rate, 0.53, 0.02) << rate;
    }
}

// A second bang within 0.1 s moves every pending start to its own schedule: one splash, from it.
TEST(LiquidObjects, SplashSecondBangReschedules) {
    instance twice("splash~"), once("splash~");
    twice.h.send(twice.id, 0, "bang");
    twice.run_blocks(30);
    once.run_blocks(30);
    twice.h.send(twice.id, 0, "bang");
    once.h.send(once.id, 0, "bang");
    const std::vector<float> a = twice.run_blocks(1000), b = once.run_blocks(1000);
    EXPECT_EQ(a, b);
    EXPECT_GE(first_sounding(a), 30 * 64 + 4405);
    EXPECT_GT(peak(a), 0.1f);
}

TEST(LiquidObjects, SplashPartsFollowTheirGains) {
    instance all("splash~"), bubble_only("splash~"), tables_only("splash~");
    bubble_only.h.send_float(bubble_only.id, 3, 0.0);
    bubble_only.h.send_float(bubble_only.id, 5, 0.0);
    tables_only.h.send_float(tables_only.id, 4, 0.0);
    for (instance* s : {&all, &bubble_only, &tables_only}) s->h.send(s->id, 0, "bang");
    const std::vector<float> a = all.run_blocks(700), b = bubble_only.run_blocks(700), t = tables_only.run_blocks(700);
    // Each part is rounded to single precision before the sum, so the whole is the parts' sum.
    for (std::size_t k = 0; k < a.size(); ++k)
        ASSERT_EQ(a[k], static_cast<float>(static_cast<double>(t[k]) + b[k])) << k;
    // The bubble alone: 10 mm, so 300 Hz at first.
    const int start = first_sounding(b);
    int crossings = 0;
    for (int k = start + 1; k < start + 4410; ++k) crossings += b[k - 1] < 0.0f && b[k] >= 0.0f;
    EXPECT_NEAR(crossings, 30 * (1.0 + 0.4 * (0.13 / 0.01) / 10.0 * 0.1), 1.5);
}

namespace {

// Onsets: sound after at least a block of exact silence.
int onsets(const std::vector<float>& x) {
    int count = 0, silent = 64;
    for (float v : x) {
        if (v == 0.0f) {
            ++silent;
            continue;
        }
        if (silent >= 64) ++count;
        silent = 0;
    }
    return count;
}

std::vector<float> fizzle_render(const std::vector<std::pair<int, double>>& floats, int blocks, bool bang = true) {
    std::vector<float> out;
    korvel::run_on_fresh_thread([&] {
        instance f("fizzle~");
        for (const auto& [inlet, value] : floats) f.h.send_float(f.id, inlet, value);
        if (bang) f.h.send(f.id, 0, "bang");
        out = f.run_blocks(blocks);
    });
    return out;
}

}  // namespace

TEST(LiquidObjects, FizzleIsSwitchedByBang) {
    korvel::run_on_fresh_thread([] {
        instance f("fizzle~");
        f.h.send_float(f.id, 7, 1000.0);
        std::vector<float> out = f.run_blocks(50);
        EXPECT_EQ(peak(out), 0.0f);  // a new stream is silent
        f.h.send(f.id, 0, "bang");
        out = f.run_blocks(50);
        EXPECT_GT(peak(std::vector<float>(out.begin() + 50 * 64, out.end())), 0.0f);
        f.h.send(f.id, 0, "bang");
        out = f.run_blocks(50);
        EXPECT_EQ(peak(std::vector<float>(out.begin() + 100 * 64, out.end())), 0.0f);
        f.h.send(f.id, 0, "bang");
        out = f.run_blocks(10);
        EXPECT_GT(peak(std::vector<float>(out.begin() + 150 * 64, out.end())), 0.0f);
    });
}

// Every bubble adds at most its amplitude (0.9 to 1 times the scale) under a normalised
// envelope, and the mix divides by 3000: a full pool stays below scale / 30.
TEST(LiquidObjects, FizzleLevelStaysWithinItsBound) {
    for (double scale : {1.0, 3.0}) {
        const std::vector<float> out = fizzle_render({{2, 0.6}, {4, 0.6}, {5, scale}, {7, 20000.0}}, 800);
        EXPECT_GT(peak(out), 0.002f * scale);
        EXPECT_LE(peak(out), scale / 30.0 * 1.001);
    }
}

// Rates below one per block: a period of about (44100 / 64) / rate blocks starts one bubble at
// most; 1 mm bubbles last 0.1 s, so the onsets count the bubbles unless two touch.
TEST(LiquidObjects, FizzleRateSetsTheBubblesPerSecond) {
    for (int rate : {2, 5}) {
        const int blocks = 4 * 689;
        const std::vector<float> out = fizzle_render({{1, 1.0}, {7, static_cast<double>(rate)}}, blocks);
        const int period = static_cast<int>(std::ceil(1.0 / (rate / (44100.0 / 64)))) - 1;
        const int periods = (blocks + period - 1) / period;
        EXPECT_LE(onsets(out), periods) << rate;
        EXPECT_GE(onsets(out), periods * 3 / 4) << rate;
    }
    // Dense: 1000 per second is 1.45 per block, so one bubble per block.
    const std::vector<float> dense = fizzle_render({{7, 1000.0}}, 20);
    EXPECT_GT(peak(dense), 0.0f);
}

TEST(LiquidObjects, FizzleRateIsTruncated) {
    const auto with_rate = [](double rate) { return fizzle_render({{1, 1.0}, {7, rate}}, 1400); };
    EXPECT_EQ(with_rate(0.5), std::vector<float>(1400 * 64, 0.0f));
    EXPECT_EQ(with_rate(2.9), with_rate(2.0));
    EXPECT_NE(with_rate(3.0), with_rate(2.0));
    EXPECT_EQ(with_rate(-7.5), std::vector<float>(1400 * 64, 0.0f));
    EXPECT_TRUE(all_finite(with_rate(1.0e12)));
    EXPECT_EQ(with_rate(std::nan("")), std::vector<float>(1400 * 64, 0.0f));
}

struct nan_case {
    const char* name;
    int inlet;
    double bad;
    double good;
};

// Parameters that leave the bubble without finite values give silence, not NaN, and the pool
// comes back once they are corrected.
TEST(LiquidObjects, FizzleRecoversFromParametersWithoutFiniteValues) {
    const nan_case cases[] = {
        {"zero radius", 1, 0.0, 5.0},
        {"negative radius", 1, -4.0, 5.0},
        {"negative envelope", 6, -1.0, 0.0},
        {"huge envelope", 6, 1.0e9, 0.0},
        {"radius spread beyond one", 2, 3.0, 0.0},
    };
    for (const nan_case& c : cases) {
        korvel::run_on_fresh_thread([&] {
            instance f("fizzle~");
            f.h.send_float(f.id, c.inlet, c.bad);
            f.h.send_float(f.id, 7, 5000.0);
            f.h.send(f.id, 0, "bang");
            const std::vector<float> spoiled = f.run_blocks(200);
            EXPECT_TRUE(all_finite(spoiled)) << c.name;
            f.h.send_float(f.id, c.inlet, c.good);
            const std::vector<float> all = f.run_blocks(50);
            const std::vector<float> mended(all.begin() + 200 * 64, all.end());
            EXPECT_TRUE(all_finite(mended)) << c.name;
            EXPECT_GT(peak(mended), 0.001f) << c.name;
        });
    }
}

TEST(LiquidObjects, DropletAndSplashSurviveRadiiWithoutFiniteValues) {
    for (const char* name : {"droplet~", "splash~"}) {
        for (double bad : {0.0, -3.0}) {
            instance s(name);
            s.h.send_float(s.id, 1, bad);
            s.h.send(s.id, 0, "bang");
            std::vector<float> out = s.run_blocks(400);
            EXPECT_TRUE(all_finite(out)) << name << " " << bad;
            s.h.send_float(s.id, 1, 5.0);
            s.h.send(s.id, 0, "bang");
            out = s.run_blocks(400);
            const std::vector<float> mended(out.begin() + 400 * 64, out.end());
            EXPECT_TRUE(all_finite(mended)) << name << " " << bad;
            EXPECT_GT(peak(mended), 0.01f) << name << " " << bad;
        }
    }
}

TEST(LiquidObjects, FloatOnTheFirstInletIsNotHandled) {
    for (const char* name : {"droplet~", "splash~", "fizzle~"}) {
        instance s(name);
        s.h.send_float(s.id, 0, 1.0);
        EXPECT_FALSE(console_texts().empty()) << name;
        EXPECT_EQ(peak(s.run_blocks(200)), 0.0f) << name;
    }
}

TEST(LiquidObjects, SignalRoutinesDoNotAllocate) {
    for (const char* name : {"droplet~", "splash~", "fizzle~"}) {
        korvel::run_on_fresh_thread([&] {
            instance s(name);
            s.h.send_float(s.id, std::string(name) == "fizzle~" ? 7 : 1,
                           std::string(name) == "fizzle~" ? 20000.0 : 5.0);
            s.h.send(s.id, 0, "bang");
            s.run_blocks(800);
            EXPECT_GT(peak(s.h.signal_output(s.id, 0)), 0.0f) << name;
            EXPECT_EQ(s.h.perform_allocations(), 0) << name;
            EXPECT_EQ(s.h.perform_host_allocations(), 0) << name;
        });
    }
}

// splash~ works longer host blocks than its own in pieces; the tables do not depend on blocking.
TEST(LiquidObjects, SplashTablesAreTheSameAtEveryBlockSize) {
    std::vector<float> reference;
    for (int block : {1, 64, 1000}) {
        instance s("splash~", "", audio_settings{44100.0f, block});
        s.h.send_float(s.id, 4, 0.0);
        s.h.send(s.id, 0, "bang");
        std::vector<float> out = s.run_blocks(44100 / block + 1);
        out.resize(44100);
        if (reference.empty()) reference = out;
        EXPECT_EQ(out, reference) << block;
    }
}

// The host may start audio with a longer block than the one it had when the object was made; the
// bubble's envelope is still interpolated over the whole host block, as for an object made at it.
TEST(LiquidObjects, SplashBubbleFollowsTheBlockAudioStartsWith) {
    instance made_at_64("splash~", "", audio_settings{44100.0f, 64}),
        made_at_1000("splash~", "", audio_settings{44100.0f, 1000});
    ASSERT_TRUE(made_at_64.h.set_audio(44100.0f, 1000));
    for (instance* s : {&made_at_64, &made_at_1000}) {
        s->h.send_float(s->id, 1, 3.0);  // a small bubble: strong damping, a curved envelope
        s->h.send(s->id, 0, "bang");
    }
    const std::vector<float> a = made_at_64.run_blocks(40), b = made_at_1000.run_blocks(40);
    ASSERT_EQ(a.size(), 40000u);
    EXPECT_GT(peak(a), 0.1f);
    EXPECT_EQ(a, b);
}

// One bubble per second starts in the first block (the generator's first value at state 1, 41, is
// below that block's chance of 1 / 689); its radius and slope take the next draws but one (6334,
// 26500) with the means and spreads of inlets 1 to 4, its amplitude is 1 whatever inlet 5 says,
// and inlet 6 gives it an attack.
TEST(LiquidObjects, FizzleInletsSetTheirOwnParameters) {
    const float mean_radius = 4.0f, radius_spread = 0.3f, mean_slope = 0.6f, slope_spread = 0.5f;
    const auto draw = [](int r) { return r * 2.0 / 32767.0 - 1.0; };
    const double radius_m = static_cast<float>((1.0 + draw(6334) * radius_spread) * mean_radius) / 1000.0;
    const double slope = static_cast<float>(static_cast<float>(mean_slope) * (1.0 + draw(26500) * slope_spread));
    const double f0 = 3.0 / radius_m;
    const double sigma = (0.13 / radius_m + 0.0072 * std::pow(radius_m, 1.5)) * slope / 10.0;

    const std::vector<std::pair<int, double>> floats = {{1, mean_radius},  {2, radius_spread}, {3, mean_slope},
                                                        {4, slope_spread}, {5, 7.0},           {7, 1.0}};
    const std::vector<float> out = fizzle_render(floats, 600);
    ASSERT_EQ(first_sounding(out), 0);
    EXPECT_GT(peak(out), 0.95f / 3000.0f);
    EXPECT_LE(peak(out), 1.0f / 3000.0f);
    EXPECT_TRUE(crossings_follow_phase(out, 0, 44100.0, f0, sigma, 150));

    std::vector<std::pair<int, double>> with_attack = floats;
    with_attack.push_back({6, 0.5});  // attack constant 0.05: silent for the first milliseconds
    const std::vector<float> attacked = fizzle_render(with_attack, 600);
    EXPECT_LT(peak(std::vector<float>(attacked.begin(), attacked.begin() + 64)), 1e-6f);
    EXPECT_GT(peak(attacked), 0.95f / 3000.0f);
}

// Inlet 1 sets the bubble's radius and inlet 2 its pitch slope: the upward zero crossings of the
// bubble fall where f0 (1 + sigma t) t is a whole number of cycles, with f0 = 3 / radius.
TEST(LiquidObjects, RadiusAndSlopeInletsSetTheBubble) {
    for (const char* name : {"droplet~", "splash~"}) {
        const float radius_mm = 7.0f, slope = 1.5f;
        instance s(name);
        s.h.send_float(s.id, 1, radius_mm);
        s.h.send_float(s.id, 2, slope);
        if (std::string(name) == "splash~") {
            s.h.send_float(s.id, 3, 0.0);  // the tables silent
            s.h.send_float(s.id, 5, 0.0);
        }
        s.h.send(s.id, 0, "bang");
        const std::vector<float> out = s.run_blocks(600);
        const int start = first_sounding(out);
        ASSERT_GE(start, 0) << name;
        const double r = radius_mm / 1000.0;
        const double f0 = 3.0 / r;
        const double sigma = (0.13 / r + 0.0072 * std::pow(r, 1.5)) * slope / 10.0;
        EXPECT_TRUE(crossings_follow_phase(out, start, 44100.0, f0, sigma, 100)) << name;
    }
}

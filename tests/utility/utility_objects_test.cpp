// Registration, creation console, refusal and rendering invariants of the three signal utilities.
#include <cmath>
#include <random>

#include "console_texts.h"
#include "host/memory.h"
#include "instance_fixture.h"
#include "registration.h"
#include "signals.h"

using korvel::test::audio_settings;
using korvel::test::banner;
using korvel::test::console_texts;
using korvel::test::creation;
using korvel::test::instance;

namespace {

using korvel::test::method_row;
using korvel::test::registration;
using korvel::test::xlet_row;

// Each class has one signal outlet and takes a variable list.
registration utility_class(const char* name, std::vector<xlet_row> inlets, const std::string& outlet,
                           std::vector<method_row> methods) {
    // The braces fill registration by position, so the order here has to follow its members. The
    // first member is a list of names, given a single entry, which the registration test reads
    // back as names[0].
    return {{name}, true, "variable list", std::move(inlets), {{xlet_kind::signal, outlet}}, std::move(methods)};
}

// The order of the inlet rows matters: a method row starts with an inlet number, so {1, "float",
// "float"} binds to the second inlet row of its class. ring_peak~ has no method rows because its
// radius and velocity arrive as signals.
const registration registrations[] = {
    utility_class("soft_clamp~",
                  {{xlet_kind::signal, "signal; [reset float("}, {xlet_kind::float_number, "float: expmax"}}, "signal",
                  {{0, "expmax", "float"}, {0, "reset", "float"}, {1, "float", "float"}}),
    utility_class("ring_peak~",
                  {{xlet_kind::signal, "signal: input"},
                   {xlet_kind::signal, "signal: radius"},
                   {xlet_kind::signal, "signal: velocity"}},
                  "signal: filtered signal", {}),
    utility_class("fade_peak~", {{xlet_kind::signal, "signal; [step float("}, {xlet_kind::float_number, "float: step"}},
                  "signal: filtered signal", {{0, "step", "float"}, {1, "float", "float"}}),
};

// Pseudo-random test signal, seeded; values in [lo, hi].
std::vector<float> noise(std::size_t n, unsigned seed, float lo, float hi) {
    // The engine's sequence for a seed is fixed by the standard, but the distribution's algorithm
    // is not, so the values may differ between standard libraries. Compare renders of this noise
    // with each other, not with stored numbers.
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(lo, hi);
    std::vector<float> x(n);
    for (float& v : x) v = dist(gen);
    return x;
}

}  // namespace

TEST(UtilityObjects, RegistrationMatchesTheClassTables) {
    for (const registration& want : registrations) korvel::test::expect_registration(want.names[0], want);
}

// The whole list of lines is compared for each case, so an extra, missing or reordered line fails,
// not just a changed text.
TEST(UtilityObjects, CreationConsoleIsExact) {
    struct console_case {
        const char* name;
        const char* args;
        std::string description;
        std::vector<std::string> middle;  // between the banner and the completion line
    };
    // The arguments sit on the edges of the parsing: "1" is the lowest expmax without a warning,
    // "10.7" is cut to 10 slots, and "foo 10.0" behaves like no argument, so a number after a
    // leading symbol is not picked up. Sizes of 2 or less post a complaint but still reach the
    // completion line.
    const console_case cases[] = {
        {"soft_clamp~", "10.0", "   soft_clamp~: Limits the slope of the logarithm of an audio-signal.", {}},
        {"soft_clamp~", "4", "   soft_clamp~: Limits the slope of the logarithm of an audio-signal.", {}},
        {"soft_clamp~", "1", "   soft_clamp~: Limits the slope of the logarithm of an audio-signal.", {}},
        {"soft_clamp~",
         "",
         "   soft_clamp~: Limits the slope of the logarithm of an audio-signal.",
         {"soft_clamp~: expmax < 1!!! Forcing to 1."}},
        {"soft_clamp~",
         "foo 10.0",
         "   soft_clamp~: Limits the slope of the logarithm of an audio-signal.",
         {"soft_clamp~: expmax < 1!!! Forcing to 1."}},
        {"soft_clamp~",
         "0.5",
         "   soft_clamp~: Limits the slope of the logarithm of an audio-signal.",
         {"soft_clamp~: expmax < 1!!! Forcing to 1."}},
        {"ring_peak~",
         "64",
         "   ring_peak~: TODO description",
         {"circular_buffer_1float2int: Object created of size 64."}},
        {"ring_peak~",
         "3",
         "   ring_peak~: TODO description",
         {"circular_buffer_1float2int: Object created of size 3."}},
        {"ring_peak~",
         "10.7",
         "   ring_peak~: TODO description",
         {"circular_buffer_1float2int: Object created of size 10."}},
        {"ring_peak~", "2", "   ring_peak~: TODO description", {"circular_buffer_object: Size <= 2!?!"}},
        {"ring_peak~", "", "   ring_peak~: TODO description", {"circular_buffer_object: Size <= 2!?!"}},
        {"ring_peak~", "foo", "   ring_peak~: TODO description", {"circular_buffer_object: Size <= 2!?!"}},
        {"fade_peak~", "0.5", "   fade_peak~: TODO description", {}},
        {"fade_peak~", "", "   fade_peak~: TODO description", {}},
    };
    for (const console_case& c : cases) {
        instance r(c.name, c.args);
        ASSERT_GE(r.id, 0) << c.name << " " << c.args;
        std::vector<std::string> expected = banner(c.description);
        expected.insert(expected.end(), c.middle.begin(), c.middle.end());
        expected.push_back(std::string(c.name) + ": External initialization completed.");
        // Tagged by channel: every line is posted, none sent as an error.
        EXPECT_EQ(korvel::test::channel_texts_of(r.created), korvel::test::on_post(expected))
            << c.name << " " << c.args;
    }
}

// A ring_peak~ without a buffer (capacity 2 or less) stays, silent, whatever it is fed.
TEST(UtilityObjects, RingPeakWithoutBufferIsSilent) {
    // The radius of 0.5 makes the check meaningful: with a buffer, the ball resting on the zeros
    // the profile starts with would already lift the first outputs to 0.5, so an output of 0 can't
    // come from a working ball.
    instance r("ring_peak~", "2");
    const std::vector<float> out =
        r.render(256, {noise(256, 1, -1.0f, 1.0f), std::vector<float>(256, 0.5f), std::vector<float>(256, 44100.0f)});
    for (float v : out) ASSERT_EQ(v, 0.0f);
}

// A buffer that cannot be had (more slots than a buffer is ever given, or no memory) refuses
// the instance with the failure line and no completion line.
TEST(UtilityObjects, RingPeakBufferBeyondTheLargestRefusesTheInstance) {
    const std::string failure = "ring_peak~: !!! Creation of new circular_buffer_1float2int failed!";
    const std::string done = "ring_peak~: External initialization completed.";
    // 4194305 is 2^22 + 1, which single precision still holds exactly, so it does not round down
    // to 2^22. 1e12 is beyond a 32-bit int and must not wrap round to a small size that would
    // succeed.
    for (const char* args : {"4194305", "2147483647", "1e12"}) {
        instance r("ring_peak~", args, audio_settings{}, creation::may_be_refused);
        EXPECT_EQ(r.id, -1) << args;
        const std::vector<std::string> texts = korvel::test::texts_of(r.created);
        EXPECT_EQ(korvel::test::count_of(texts, failure), 1) << args;
        EXPECT_EQ(korvel::test::count_of(texts, done), 0) << args;
        // A refused creation must also leave no instance registered in the host.
        EXPECT_EQ(r.h.instances(), 0);
    }
}

// Makes the nth allocation of a creation fail, for n = 1, 2, 3 and so on, until a creation gets
// through because it needs fewer than n. If it made five allocations, rounds 1 to 5 would be
// refused and round 6 would end the loop. Each round uses a new host, so nothing carries over from
// a failed one.
TEST(UtilityObjects, RingPeakBufferWithoutMemoryRefusesTheInstance) {
    if (!heap_failure_covers_runtime_heap()) GTEST_SKIP() << "the sanitizer owns the runtime heap";
    const std::string failure = "ring_peak~: !!! Creation of new circular_buffer_1float2int failed!";
    const std::string done = "ring_peak~: External initialization completed.";
    bool saw_failure = false;
    long nth = 1;
    for (; nth < 50; ++nth) {
        korvel::host h;
        ASSERT_TRUE(h.load("ring_peak~"));
        // Empties the console after loading, so that the texts read below come from the creation
        // alone.
        console_take();
        const int id = h.create("ring_peak~", "16", nth);
        const std::vector<std::string> texts = console_texts();
        // This has to come before the checks below, since a creation that succeeds does post the
        // completion line.
        if (id >= 0) break;
        // Accumulated over the rounds, because the allocation that fails need not be the buffer's;
        // one round with exactly one failure line is enough.
        saw_failure |= korvel::test::count_of(texts, failure) == 1;
        EXPECT_EQ(korvel::test::count_of(texts, done), 0) << "allocation " << nth;
    }
    // Shows that the loop ended through the break: nth is 50 only if all 49 creations were
    // refused.
    EXPECT_LT(nth, 50);
    EXPECT_TRUE(saw_failure);
}

TEST(UtilityObjects, UnboundMessagesGetTheLayersReport) {
    const std::pair<const char*, const char*> cases[] = {
        {"soft_clamp~", "soft_clamp~: message unhandled - step on inlet 0"},
        {"ring_peak~", "ring_peak~: message unhandled - step on inlet 0"},
        {"fade_peak~", "fade_peak~: message unhandled - reset on inlet 0"},
    };
    for (const auto& [name, report] : cases) {
        instance r(name, "8");
        // The message sent is one that another of the three classes does bind ("step" belongs to
        // fade_peak~, "reset" to soft_clamp~), so a method bound to the wrong class would show up
        // here.
        r.h.send(r.id, 0, std::string(name) == "fade_peak~" ? "reset" : "step", "1.0");
        const std::vector<console_entry> entries = console_take();
        ASSERT_EQ(entries.size(), 1u) << name;
        EXPECT_EQ(entries[0].channel, console_channel::error);
        EXPECT_EQ(entries[0].text, report);
    }
}

// Every sample is computed from the state the previous one left: renders at block sizes 1, 64
// and 1000, with separate and shared buffers, are bit-identical; no perform routine allocates.
TEST(UtilityObjects, RendersAreBlockIndependentAndAllocationFree) {
    struct render_case {
        const char* name;
        const char* args;
        std::vector<std::vector<float>> inputs;
    };
    // 5000 is 78 blocks of 64 with 8 samples left over, so the state is handed from block to block
    // at different samples than with blocks of 1000.
    const std::size_t n = 5000;
    std::vector<float> ramps(n);
    // The input swings between about 0.01 and 100.01, with an arch every 1047 samples or so. The
    // offset keeps it above 0, so the ratio follower is driven up and down without meeting a zero
    // or a change of sign.
    for (std::size_t k = 0; k < n; ++k) ramps[k] = static_cast<float>(std::fabs(std::sin(0.003 * k)) * 100.0 + 0.01);
    // The first ring_peak~ case has a steady window: 2205 / 44100 is a step of 0.05, so a radius
    // of 0.3 reaches 6 samples each side, well inside 64 slots. The second changes radius and
    // velocity at every sample, and a velocity near 0 makes the window far wider than its 16
    // slots.
    const render_case cases[] = {
        {"soft_clamp~", "10.0", {ramps}},
        {"ring_peak~", "64", {noise(n, 7, 0.0f, 1.0f), std::vector<float>(n, 0.3f), std::vector<float>(n, 2205.0f)}},
        {"ring_peak~", "16", {noise(n, 8, -1.0f, 1.0f), noise(n, 9, 0.0f, 0.2f), noise(n, 10, 0.0f, 44100.0f)}},
        {"fade_peak~", "0.01", {noise(n, 11, -1.0f, 1.0f)}},
    };
    for (const render_case& c : cases) {
        std::vector<float> reference;
        for (int block : {64, 1, 1000}) {
            // With shared buffers, a routine that wrote an output sample before reading the inputs
            // it overlaps would give different samples from the separate mode.
            for (korvel::buffer_mode mode : {korvel::buffer_mode::separate, korvel::buffer_mode::shared}) {
                instance r(c.name, c.args, audio_settings{44100.0f, block, mode});
                const std::vector<float> out = r.render(static_cast<long>(n), c.inputs);
                EXPECT_EQ(r.h.perform_allocations(), 0) << c.name;
                EXPECT_EQ(r.h.perform_host_allocations(), 0) << c.name;
                // ring_peak~ can post while it renders, for instance an overrun. Those lines are
                // not checked here, only cleared so that they don't pile up over the six renders
                // of a case.
                console_take();
                // Only the first render, block 64 with separate buffers, finds this empty; the
                // other five are compared with it.
                if (reference.empty())
                    reference = out;
                else
                    EXPECT_TRUE(korvel::test::same_bits(out, reference))
                        << c.name << " " << c.args << " block " << block;
            }
        }
    }
}

// Tests of crush_stream: registration, console, and every event against an independent replay.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "crumpling_test_util.h"
#include "headless/headless.h"

using namespace korvel::test;

namespace {

// This text ends in a newline and energy_warning does not; the replay hands both to on_post
// exactly as written.
const char* const count_warning = "crush_stream: !!! Need a value between 0. and 1.\n";
const char* const energy_warning = "crush_stream: !!! Value must be greater than 1.";

// crush_stream replayed from its description, with the generator replayed from its first state.
struct stream_replay {
    // The order of draws must match the object's: one for the energy of every accepted force, then
    // one for each step of the count. One extra draw would shift every later event.
    generator gen;
    float sum = 0.0f;
    float resistance = 1.0f;  // before any "resistance" message
    std::vector<float> delays, velocities;
    // The raw draw in double, before the factor -30 and the rounding to float, so a test can check
    // what an event took from the sum.
    std::vector<double> energies;  // of the events sent
    std::vector<std::string> console;

    void force(float f) {
        const float next = static_cast<float>(static_cast<double>(sum) + f);
        // Returns before the sum is stored and before any draw. With a sum of 3e38, another 3e38
        // gives 6e38, beyond the float range of about 3.4e38, and is refused.
        if (std::isnan(next) || std::isinf(next)) return;
        sum = next;
        float g = f;
        // Only the exponent is raised to 1.01; the sum has already taken f as received. A force of
        // -0.5 lowers the sum by 0.5 and still draws with 1.01.
        if (g <= 1.0f) {
            console.push_back(on_post(energy_warning));
            g = 1.01f;
        }
        const double v = power_law(g, gen.next());
        // The draw above is spent even when no event follows. Written as a negation so that a NaN
        // energy also sends nothing, as does a sum equal to the energy.
        if (!(sum > v)) return;
        float p = resistance;
        // Tested at the event and not when the resistance arrives. The limits below change only
        // the local p, so the stored value stays out of range and the next event warns again.
        if (p <= 0.0f || p > 1.0f) console.push_back(on_post(count_warning));
        if (p <= 0.0f) p = 0.01f;
        if (p > 1.0f) p = 1.0f;
        int count = 0;
        // NaN passes both limits above, and no draw compares below it, so the loop would not end.
        // The count stays 0 and the event is still sent.
        if (!std::isnan(p))
            for (bool done = false; !done;) {
                // Counted before the draw, so the least count is 1. With p at 0.5, draws of 20000,
                // 18000 and 9000 give about 0.61, 0.55 and 0.27, and the count is 3.
                ++count;
                done = static_cast<float>(gen.next() / 32767.0) < p;
            }
        delays.push_back(static_cast<float>(count));
        velocities.push_back(static_cast<float>(-30.0 * v));
        energies.push_back(v);
        // The event takes only its own energy: a sum of 2 with a draw of 0.1 leaves 1.9 for the
        // next force.
        sum = static_cast<float>(sum - v);
    }

    // Takes the same message text the object gets. The text needs at least one word, because w[0]
    // is read without a check in the last branch.
    void apply(const message& m) {
        const std::vector<std::string> w = words(m.text);
        if (m.inlet == 0 && w.size() == 2 && w[0] == "force" && is_number(w[1]))
            force(number_of(w[1]));
        else if (m.inlet == 0 && w.size() == 2 && w[0] == "resistance" && is_number(w[1]))
            resistance = number_of(w[1]);
        else {
            // A lone "2.0" is reported as float, several atoms led by a number as list, and "force
            // foo" or "force 1.0 2.0" as force.
            const std::string selector = is_number(w[0]) ? (w.size() == 1 ? "float" : "list") : w[0];
            console.push_back(
                on_error("crush_stream: message unhandled - " + selector + " on inlet " + std::to_string(m.inlet)));
        }
    }
};

struct scenario {
    const char* what;
    std::vector<message> messages;
};

std::vector<message> forces(const std::vector<const char*>& values) {
    std::vector<message> m;
    for (const char* v : values) m.push_back({0, std::string("force ") + v});
    return m;
}

std::vector<message> then(std::vector<message> a, const std::vector<message>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Runs the replay first, then sends the same messages to a new object on a fresh thread, where the
// generator is in its first state. The replay is returned so that callers can also check its
// values.
stream_replay expect_replayed(const scenario& s) {
    SCOPED_TRACE(s.what);
    stream_replay replay;
    for (const message& m : s.messages) replay.apply(m);
    korvel::run_on_fresh_thread([&] {
        control_host c("crush_stream", "");
        for (const message& m : s.messages) send(c.h, c.id, m);
        EXPECT_EQ(channel_texts(), replay.console);
        const std::vector<std::vector<float>> sent = c.take(2);
        // Equal sizes keep the indexes below in range. A failed assertion leaves only the lambda,
        // so the replay is still returned.
        ASSERT_EQ(sent[0].size(), replay.delays.size());
        ASSERT_EQ(sent[1].size(), replay.velocities.size());
        for (std::size_t k = 0; k < sent[0].size(); ++k) {
            // There is no tolerance, so the places where force() goes from double to float are
            // part of what is tested.
            EXPECT_TRUE(same_bits(sent[0][k], replay.delays[k])) << "event " << k;
            EXPECT_TRUE(same_bits(sent[1][k], replay.velocities[k])) << "event " << k;
        }
    });
    return replay;
}

}  // namespace

TEST(CrushStream, RegistrationAgainstTheTables) {
    const xlet_kind f = xlet_kind::float_number;
    expect_control_registration("crush_stream", {{xlet_kind::anything, "force float; resistance float"}},
                                {{f, "to delay"}, {f, "to impact velocity"}},
                                {{0, "force", "float"}, {0, "resistance", "float"}});
}

TEST(CrushStream, CreationConsole) {
    const std::vector<std::string> head =
        banner("   crush_stream: Is meant to drive impact events provided by 'hit_mass_bell~'",
               "   crush_stream: in order to model continuous crumpling processes.");
    // Both argument texts must give the same console: the extra atoms are neither refused nor
    // reported.
    for (const char* args : {"", "1 2.5 foo"}) {
        korvel::host h;
        console_take();
        ASSERT_GE(h.create("crush_stream", args), 0) << args;
        std::vector<std::string> expected = head;
        expected.push_back("crush_stream: External initialization completed.");
        EXPECT_EQ(channel_texts(), on_post(expected)) << args;
    }
}

TEST(CrushStream, EventsFollowTheReplay) {
    // Each row gets its own replay and its own object, so no sum or resistance carries over to the
    // next row.
    const scenario cases[] = {
        {"a stream of forces", then({{0, "resistance 0.3"}},
                                    forces({"1.5", "2.0", "3.0", "1.2", "2.5", "4.0", "1.1", "6.0", "2.0", "1.05"}))},
        {"before any resistance: counted as 1", forces({"2.0", "3.0", "2.0"})},
        {"force 1 and below: warning, exponent 1.01, the sum still grows",
         forces({"1.0", "0.5", "1", "-0.5", "0.0", "1.0"})},
        {"a negative force lowers the sum", forces({"0.5", "-3.0", "2.0", "-1.0", "2.0"})},
        {"resistance 0: warning at every event, 0.01", then({{0, "resistance 0.0"}}, forces({"2.0", "3.0", "2.0"}))},
        {"resistance above 1: warning, 1", then({{0, "resistance 2.5"}}, forces({"2.0", "3.0"}))},
        {"resistance not a number: count 0", then({{0, "resistance nan"}}, forces({"2.0", "3.0"}))},
        {"large forces: energies that overflow send nothing", forces({"500.0", "2000.0", "2.0", "2.0"})},
        {"forces that would leave the sum not finite are not taken",
         forces({"2.0", "nan", "inf", "-inf", "3e38", "3e38", "3e38", "2.0", "2.0"})},
        {"other messages change nothing", then(forces({"2.0"}), {{0, "bang"},
                                                                 {0, "force"},
                                                                 {0, "force 1.0 2.0"},
                                                                 {0, "2.0"},
                                                                 {0, "resistance"},
                                                                 {0, "force foo"},
                                                                 {0, "force 2.0"}})},
    };
    for (const scenario& s : cases) expect_replayed(s);
}

// What the replay itself must show, so a wrong replay cannot hide a wrong object.
TEST(CrushStream, ReplayShowsTheDescribedEdgeCases) {
    // A first force of 2 draws 1 / sqrt(u) for u spread from 100 to 1600: an event at once, with a
    // velocity from -3 to -0.75 and a count of at least 1.
    const stream_replay first = expect_replayed({"first force", forces({"2.0"})});
    ASSERT_EQ(first.velocities.size(), 1u);
    // The bounds are 1 / sqrt(100) = 0.1 and 1 / sqrt(1600) = 0.025, each times -30.
    EXPECT_GE(first.velocities[0], -3.0f);
    EXPECT_LE(first.velocities[0], -0.75f);
    EXPECT_GE(first.delays[0], 1.0f);
    EXPECT_NEAR(first.sum, 2.0 - first.energies[0], 1e-6);

    // The sum, with no event, is exactly the forces received.
    const stream_replay low = expect_replayed({"negative", forces({"-3.0", "2.0"})});
    // The sum goes to -3 and then to -1, and neither exceeds its draw.
    EXPECT_TRUE(low.velocities.empty());
    EXPECT_EQ(low.sum, -1.0f);

    // A draw equal to the probability does not end the count: on a fresh thread the first force
    // draws 41 for its energy and 18467 first for its count.
    char exact[64];
    // Nine significant digits bring a float back unchanged from text, so the resistance equals the
    // first count draw exactly, and the strict comparison asks for a second.
    std::snprintf(exact, sizeof exact, "resistance %.9g", static_cast<double>(static_cast<float>(18467 / 32767.0)));
    const stream_replay tie = expect_replayed({"tie", then({{0, exact}}, forces({"2.0"}))});
    ASSERT_EQ(tie.delays.size(), 1u);
    EXPECT_EQ(tie.delays[0], 2.0f);

    // Infinite and NaN forces leave no trace: the next force finds a fresh sum and generator.
    const stream_replay bad = expect_replayed({"not finite", forces({"nan", "inf", "-inf", "2.0"})});
    EXPECT_EQ(bad.velocities, first.velocities);
    EXPECT_EQ(bad.delays, first.delays);
}

// Each event sends its delay before its velocity.
TEST(CrushStream, DelayLeavesBeforeVelocity) {
    const stream_replay r = expect_replayed({"two events", forces({"2.0", "3.0"})});
    ASSERT_EQ(r.delays.size(), 2u);
    korvel::run_on_fresh_thread([&] {
        control_host c("crush_stream", "");
        // take() gives one list for each outlet, which cannot show the order between outlets; this
        // records both in one sequence.
        sent_in_order sent(c.h.object(c.id));
        for (const message& m : forces({"2.0", "3.0"})) send(c.h, c.id, m);
        ASSERT_EQ(sent.outlets(), (std::vector<int>{0, 1, 0, 1}));
        for (std::size_t k = 0; k < 2; ++k) {
            EXPECT_TRUE(same_bits(sent.items[2 * k].value, r.delays[k])) << "event " << k;
            EXPECT_TRUE(same_bits(sent.items[2 * k + 1].value, r.velocities[k])) << "event " << k;
        }
    });
}

TEST(CrushStream, RefusedWhenTheObjectCannotBeAllocated) {
    korvel::host h;
    ASSERT_GE(h.create("crush_stream"), 0);
    console_take();
    // The same class as above with empty arguments; the third argument is what makes this creation
    // fail, and the object already made must still be counted.
    EXPECT_EQ(h.create("crush_stream", "", 1), -1);
    EXPECT_FALSE(error_texts().empty());
    EXPECT_EQ(h.instances(), 1);
}

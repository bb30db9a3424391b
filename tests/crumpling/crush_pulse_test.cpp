// Tests of crush_pulse: registration, console, and every event against an independent replay.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "crumpling_test_util.h"
#include "headless/headless.h"

using namespace korvel::test;

namespace {

// In order: initial energy, gamma, smoothness, frequency factor begin and end, the decay maximum
// and minimum of mode 0 and then of mode 1, mass maximum and minimum, sweep begin and end. The
// pulse_replay constructor reads the words by these positions.
const std::string documented = "100.0 120.0 10.0 0.5 2.0 0.6 0.05 0.4 0.03 0.02 0.002 1.0 0.0";
const char* const delay_warning =
    "crush_pulse: !!! Bad parameters initialization! Need:\n- smoothness (between 1. and 50.)\nparameter.\n";
const char* const energy_warning =
    "crush_pulse: !!! Bad parameters initialization. Need:\n- force (between 100. and 150.)\nparameter.\n";

// crush_pulse replayed from its description: a set of fractures instead of the line, the
// generator replayed from its first state. It records what each outlet must send and what the
// console must show.
struct pulse_replay {
    generator gen;
    // The two ends count as fractures from the start. Cells are drawn from 1 to 9998, so a drawn
    // cell has a neighbour on both sides and std::prev and std::next in bang() stay inside the
    // set.
    std::set<int> fractures{0, 9999};
    int delay = 0;
    // The mix of float and double is part of the replay: the outlets are compared bit for bit, so
    // a changed width here or a dropped cast in bang() can alter the last bit and fail the
    // comparison.
    float initial = 0, gamma = 0, smooth = 0, energy = 0;
    double ff_begin = 0, ff_end = 0, te0_max = 0, te0_min = 0, te1_max = 0, te1_min = 0, m_max = 0, m_min = 0;
    float sw_begin = 0, sw_end = 0;
    std::vector<std::vector<float>> sent = std::vector<std::vector<float>>(12);
    std::vector<int> drawn;   // the delay drawn at each event
    int repeated_breaks = 0;  // events at a cell that was a fracture already
    std::vector<std::string> console;
    int events = 0;

    // Missing words leave 0 in v, a word that is no number becomes 0, and words after the
    // thirteenth are ignored. reset() has to follow the assignments, since it copies initial into
    // energy.
    explicit pulse_replay(const std::string& args) {
        float v[13] = {};
        const std::vector<std::string> w = words(args);
        for (std::size_t k = 0; k < w.size() && k < 13; ++k) v[k] = number_of(w[k]);
        initial = v[0], gamma = v[1], smooth = v[2];
        ff_begin = v[3], ff_end = v[4], te0_max = v[5], te0_min = v[6], te1_max = v[7], te1_min = v[8];
        m_max = v[9], m_min = v[10], sw_begin = v[11], sw_end = v[12];
        reset();
    }

    // Leaves delay and gen alone: the first event after a reset still sends the delay drawn before
    // it, and the random sequence runs on.
    void reset() {
        energy = initial;
        fractures = {0, 9999};
    }

    // One event takes its random values in a fixed order: the delay's draws, one for the cell, one
    // for the energy. Swapping any of these steps would shift every later value. With the
    // documented arguments the draws 41, 18467 and 6334 give delay 6, cell 8470 and an energy loss
    // of about 3.2.
    void bang() {
        // Written as a negation so that a NaN energy is silent as well as a spent one; energy <= 0
        // would let NaN through.
        if (!(energy > 0.0f)) return;
        ++events;
        const int old = delay;
        // Equals smooth at full energy and rises to 1.5 * smooth as the energy runs out. With
        // smoothness 10, p therefore goes from 0.01 to 0.015 and the delays tend to get shorter.
        const float q = static_cast<float>(1.5 * smooth - (static_cast<double>(energy) / initial) * 0.5 * smooth);
        const float p = static_cast<float>(static_cast<double>(q) * static_cast<double>(0.001f));
        // This test is wider than the next one: p equal to 0 is warned about but still draws,
        // until the generator yields 0. A NaN p takes the fixed 5 without a warning.
        if (p <= 0.0f || p >= 1.0f) console.push_back(on_post(delay_warning));
        if (p >= 1.0f || std::isnan(p) || p < 0.0f) {
            delay = 5;
        } else {
            delay = 5;
            for (bool done = false; !done;) {
                ++delay;
                done = static_cast<float>(gen.next() / 32767.0) <= p;
            }
        }
        drawn.push_back(delay);
        const int cell = gen.next() % 9998 + 1;
        // insert returns the position of the cell whether or not it was there already, so the
        // distances are right in both cases. For a first break at 8470 they are 8470 and 9999 -
        // 8470 = 1529.
        const auto [at, fresh] = fractures.insert(cell);
        repeated_breaks += !fresh;
        const int dl = cell - *std::prev(at);
        const int dr = *std::next(at) - cell;
        // Gamma 120 gives the exponent 1.2. Gamma 100 rounds to exactly 1 in single precision,
        // which is warned about and makes the power law NaN.
        const float g = static_cast<float>(static_cast<double>(0.01f) * gamma);
        if (g <= 1.0f) console.push_back(on_post(energy_warning));
        const double v = power_law(g, gen.next());
        energy = static_cast<float>(energy - 1000.0 * v);
        // Stops an overspent energy at 0, so the sweep below lands exactly on sw_end. NaN fails
        // this comparison and stays, which silences the next bang until a reset.
        if (energy < 0.0f) energy = 0.0f;
        // Sends the delay held before this event; the one just drawn goes out with the next event.
        // The first event therefore sends 0.
        sent[0].push_back(static_cast<float>(old));
        int outlet = 1;
        // The left fragment fills outlets 1 to 5 and the right one 6 to 10. Longer fragments move
        // towards m_max, ff_begin and the decay maxima: at d 8470, x is 0.847, so the documented
        // ranges give a mass of about 0.0172 and a frequency factor of about 0.73.
        for (int d : {dl, dr}) {
            const double x = d / 10000.0;
            sent[outlet++].push_back(static_cast<float>(m_min - (m_min - m_max) * x));
            sent[outlet++].push_back(static_cast<float>(ff_end - (ff_end - ff_begin) * x));
            sent[outlet++].push_back(static_cast<float>(te0_min - (te0_min - te0_max) * x));
            sent[outlet++].push_back(static_cast<float>(te1_min - (te1_min - te1_max) * x));
            // v * d is formed before the division; another grouping could round differently and
            // break the bitwise match.
            sent[outlet++].push_back(static_cast<float>(30.0 * (v * d / 10000.0)));
        }
        // Uses the energy left after this event: near sw_begin while almost all of it remains,
        // sw_end once it is spent.
        sent[11].push_back(static_cast<float>(
            (static_cast<double>(sw_begin) - sw_end) * (static_cast<double>(energy) / initial) + sw_end));
    }

    // Mirrors how send() picks a selector, then accepts a message only with the right inlet and
    // number count. Anything else changes no state and records an error line.
    void apply(const message& m) {
        const std::vector<std::string> w = words(m.text);
        std::vector<float> n;
        // A leading selector is no number and drops out here, so n holds just the values:
        // "mass_range 1.0" leaves one and fails the size test for two.
        for (const std::string& s : w)
            if (is_number(s)) n.push_back(number_of(s));
        const bool untagged = !w.empty() && is_number(w[0]);
        const std::string selector = untagged ? (n.size() == 1 ? "float" : "list") : w[0];
        // Names the selector as the object receives it: three bare numbers on inlet 4 are reported
        // as "list on inlet 4", a single one on inlet 6 as "float on inlet 6".
        auto unhandled = [&] {
            console.push_back(
                on_error("crush_pulse: message unhandled - " + selector + " on inlet " + std::to_string(m.inlet)));
        };
        if (m.inlet == 0 && selector == "bang")
            bang();
        else if (m.inlet == 0 && selector == "reset")
            reset();
        else if ((m.inlet == 0 && selector == "freq_fact_range" && n.size() == 2) ||
                 (m.inlet == 4 && untagged && n.size() == 2))
            ff_begin = n[0], ff_end = n[1];
        else if ((m.inlet == 0 && selector == "decays_range" && n.size() == 4) ||
                 (m.inlet == 5 && untagged && n.size() == 4))
            te0_max = n[0], te0_min = n[1], te1_max = n[2], te1_min = n[3];
        else if ((m.inlet == 0 && selector == "mass_range" && n.size() == 2) ||
                 (m.inlet == 6 && untagged && n.size() == 2))
            m_max = n[0], m_min = n[1];
        else if (m.inlet == 0 && selector == "filter_sweep_range" && n.size() == 2)
            sw_begin = n[0], sw_end = n[1];
        else if (m.inlet == 1 && selector == "float")
            initial = n[0];
        else if (m.inlet == 2 && selector == "float")
            gamma = n[0];
        else if (m.inlet == 3 && selector == "float")
            smooth = n[0];
        else
            unhandled();
    }
};

std::vector<message> bangs(int count) { return std::vector<message>(static_cast<std::size_t>(count), {0, "bang"}); }

// Takes a by value and returns it with b appended, so nested calls read in the order the messages
// are sent.
std::vector<message> then(std::vector<message> a, const std::vector<message>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct scenario {
    const char* what;
    std::string args;
    std::vector<message> messages;
};

// Runs the scenario on the object (on a fresh thread, so its generator starts at its first
// state) and on the replay, and compares every value sent and every console line.
void expect_replayed(const scenario& s, pulse_replay* out = nullptr) {
    SCOPED_TRACE(s.what);
    // The replay owns its generator, so running it first on this thread takes nothing from the
    // sequence the object will see.
    pulse_replay replay(s.args);
    for (const message& m : s.messages) replay.apply(m);
    korvel::run_on_fresh_thread([&] {
        control_host c("crush_pulse", s.args);
        for (const message& m : s.messages) send(c.h, c.id, m);
        // The replay records console lines for messages alone, so lines posted at creation have no
        // counterpart here.
        EXPECT_EQ(channel_texts(), replay.console);
        const std::vector<std::vector<float>> sent = c.take(12);
        for (int j = 0; j < 12; ++j) {
            // A failed assertion leaves just the lambda. It keeps the loop below from indexing
            // past the shorter list, and the replay is still copied to out afterwards.
            ASSERT_EQ(sent[j].size(), replay.sent[j].size()) << "outlet " << j;
            for (std::size_t k = 0; k < sent[j].size(); ++k)
                EXPECT_TRUE(same_bits(sent[j][k], replay.sent[j][k]))
                    << "outlet " << j << ", event " << k << ": " << sent[j][k] << " against " << replay.sent[j][k];
        }
    });
    if (out) *out = replay;
}

}  // namespace

// The lists on inlets 4, 5 and 6 have the same argument types as freq_fact_range, decays_range and
// mass_range on inlet 0. filter_sweep_range has no inlet of its own.
TEST(CrushPulse, RegistrationAgainstTheTables) {
    const xlet_kind f = xlet_kind::float_number;
    const xlet_kind l = xlet_kind::list;
    expect_control_registration("crush_pulse",
                                {{xlet_kind::anything, "accepts: bang, reset"},
                                 {f, "float: initial energy"},
                                 {f, "float: gamma energy"},
                                 {f, "float: smoothness"},
                                 {l, "list[2]: freq_fact_begin, freq_fact_end"},
                                 {l, "list[4]: te_mode0_max, te_mode0_min, te_mode1_max, te_mode1_min"},
                                 {l, "list[2]: striker mass_max, mass_min"}},
                                {{f, "to delay"},
                                 {f, "to left obj's striker mass"},
                                 {f, "to left obj's frequency factor"},
                                 {f, "to decay time of left obj's mode0"},
                                 {f, "to decay time of left obj's mode1"},
                                 {f, "to left obj's energy factor"},
                                 {f, "to right obj's striker mass"},
                                 {f, "to right obj's frequency factor"},
                                 {f, "to decay time of right obj's mode0"},
                                 {f, "to decay time of right obj's mode1"},
                                 {f, "to right obj's energy factor"},
                                 {f, "to frequency sweep"}},
                                {{0, "bang", ""},
                                 {0, "reset", ""},
                                 {0, "freq_fact_range", "float float"},
                                 {0, "decays_range", "float float float float"},
                                 {0, "mass_range", "float float"},
                                 {0, "filter_sweep_range", "float float"},
                                 {1, "float", "float"},
                                 {2, "float", "float"},
                                 {3, "float", "float"},
                                 {4, "list", "float float"},
                                 {5, "list", "float float float float"},
                                 {6, "list", "float float"}});
}

// Thirteen arguments count as complete and further ones are ignored; twelve already bring the
// warning lines. The object is created either way, and the closing line is posted in both cases.
TEST(CrushPulse, CreationConsole) {
    const std::vector<std::string> head =
        banner("   crush_pulse: Is meant to drive impact events provided by two instances",
               "   crush_pulse: of 'hit_mass_bell~' in order to model crumpling processes.");
    const std::vector<std::string> short_list = {
        "crush_pulse: !!! Bad arguments initialization! Need:\n", "crush_pulse: (1)- size (greater than 0)\n",
        "crush_pulse: (2)- force (between 100 and 150)\n", "crush_pulse: (3)- smoothness (between 1 and 50)"};
    const std::string done = "crush_pulse: External initialization completed.";
    struct creation {
        std::string args;
        bool complete;
    };
    for (const creation& c :
         {creation{documented, true}, creation{documented + " 7 8 foo", true}, creation{"", false},
          creation{"100.0 120.0 10.0", false}, creation{"100 120 10 0.5 2 0.6 0.05 0.4 0.03 0.02 0.002 1", false}}) {
        korvel::host h;
        // Emptied before create, so that the comparison sees the lines of this creation alone.
        console_take();
        ASSERT_GE(h.create("crush_pulse", c.args), 0) << c.args;
        std::vector<std::string> expected = head;
        if (!c.complete) expected.insert(expected.end(), short_list.begin(), short_list.end());
        expected.push_back(done);
        EXPECT_EQ(channel_texts(), on_post(expected)) << c.args;
    }
}

// Each scenario starts a new object and a new replay, so no state carries over from one to the
// next.
TEST(CrushPulse, EventsFollowTheReplay) {
    const std::vector<message> parameters = {{0, "freq_fact_range 1.5 0.25"},
                                             {0, "decays_range 0.9 0.1 0.7 0.2"},
                                             {0, "mass_range 0.05 0.01"},
                                             {0, "filter_sweep_range 5.0 -1.0"}};
    // The same values as the first three range messages, sent to the inlets that take them without
    // a selector.
    const std::vector<message> lists = {{4, "1.5 0.25"}, {5, "0.9 0.1 0.7 0.2"}, {6, "0.05 0.01"}};
    // A new initial energy acts at once through the ratio, though the remaining energy stays: 90
    // left over an initial 50 is 1.8, so with smoothness 10 q becomes 15 - 9 = 6. Smoothness 1000
    // makes p exactly 1 at full energy, which skips the draws.
    const scenario cases[] = {
        {"the energy runs out, then bangs do nothing", documented, bangs(200)},
        {"reset restores energy and line but not the delay", documented,
         then(then(bangs(200), {{0, "reset"}}), bangs(5))},
        {"a new initial energy leaves the remaining energy", documented,
         then(then(bangs(3), {{1, "50.0"}}), then(bangs(3), then({{0, "reset"}}, bangs(2))))},
        {"range messages store their values", documented, then(then(bangs(2), parameters), bangs(4))},
        {"untagged lists act as their selectors", documented, then(then(bangs(2), lists), bangs(4))},
        {"one event spends all: sweep_end, then silence",
         "0.01 120.0 10.0 0.5 2.0 0.6 0.05 0.4 0.03 0.02 0.002 3.0 -2.0", bangs(3)},
        {"integer and symbol arguments", "100 120 10 foo 2 0.6 0.05 0.4 0.03 0.02 0.002 1 0 9 9", bangs(5)},
        {"three arguments: the rest read 0", "100.0 130.0 30.0", bangs(5)},
        {"no arguments: no energy, no event", "", then(bangs(3), {{1, "10.0"}, {0, "reset"}, {0, "bang"}})},
        {"smoothness 1000: count 5 without a draw", documented, then({{3, "1000.0"}}, bangs(3))},
        {"smoothness 0: the count ends at a draw of 0", documented, then({{3, "0.0"}}, bangs(2))},
        {"negative smoothness: count 5, the draw ends", documented, then({{3, "-10.0"}}, bangs(3))},
        {"gamma energy 100: a NaN event, silence until reset", documented,
         then(then({{2, "100.0"}}, bangs(3)), then({{2, "120.0"}, {0, "reset"}}, bangs(2)))},
        {"wrong lists and messages change nothing", documented,
         then(then(bangs(1),
                   {{4, "0.1 0.2 0.3"}, {5, "0.1 0.2"}, {6, "1.0"}, {0, "mass_range 1.0"}, {0, "foo"}, {1, "bang"}}),
              bangs(2))},
    };
    for (const scenario& s : cases) expect_replayed(s);
}

// What the replay itself must show, so a wrong replay cannot hide a wrong object.
TEST(CrushPulse, ReplayShowsTheDescribedEdgeCases) {
    // The arguments given here do not matter: expect_replayed overwrites r with the replay it ran.
    // There is no default constructor, hence the placeholder.
    pulse_replay r(documented);
    expect_replayed({"spent", documented, then(then(bangs(200), {{0, "reset"}}), bangs(1))}, &r);
    const int events = r.events;
    // With exponent 1.2 an event costs between about 1.3 and 5.2, so an energy of 100 lasts some
    // 20 to 77 events. The 200 bangs are sure to spend it, and the one after the reset adds the
    // last event.
    ASSERT_GT(events, 10);
    ASSERT_LT(events, 200);
    EXPECT_EQ(r.sent[0][0], 0.0f);
    // The first event at cell i: the fragments i and 9999 - i; the masses are linear in them.
    for (int e : {0, events - 1}) {
        // Solves the mass formula for x. Index 0 and index events - 1 are both first breaks of an
        // unbroken line, the second one after the reset, so the fractions add up to 9999 / 10000.
        // The tolerance covers the rounding of the sent floats.
        const double xl = (r.m_min - r.sent[1][e]) / (r.m_min - r.m_max);
        const double xr = (r.m_min - r.sent[6][e]) / (r.m_min - r.m_max);
        EXPECT_NEAR(xl + xr, 0.9999, 1e-5) << "event " << e;
    }
    // The event that spends the energy sends sweep_end. Every event sends the delay drawn by the
    // one before it, also the first after a reset; a probability within (0, 1) draws at least once.
    EXPECT_EQ(r.sent[11][events - 2], r.sw_end);
    // events - 2 is the event that spent the energy, because the last index belongs to the reset.
    // The one before it still had energy left, so its sweep lies above the end value.
    EXPECT_GT(r.sent[11][events - 3], r.sw_end);
    for (int e = 1; e < events; ++e) {
        EXPECT_EQ(r.sent[0][e], static_cast<float>(r.drawn[e - 1])) << "event " << e;
        EXPECT_GE(r.drawn[e - 1], 6) << "event " << e;
    }
}

// The count ends at a draw equal to the probability. On a fresh thread the first event's first
// draw is 41, and at full energy this smoothness makes p exactly 41 / 32767 in single precision,
// so the second event sends the count 6.
TEST(CrushPulse, DelayDrawAtTheProbabilityEndsTheCount) {
    const float smoothness = 1.25125885f;
    // Guards the premise: if the product missed the tie by one bit, the test could pass without
    // trying equality.
    ASSERT_EQ(static_cast<float>(static_cast<double>(smoothness) * static_cast<double>(0.001f)),
              static_cast<float>(41 / 32767.0));
    pulse_replay r("");
    expect_replayed({"tie", "100.0 120.0 1.25125885 0.5 2.0 0.6 0.05 0.4 0.03 0.02 0.002 1.0 0.0", bangs(2)}, &r);
    ASSERT_EQ(r.sent[0].size(), 2u);
    // 5 plus one draw. A strict comparison would reject the 41 and go on to 18467, about 0.56 and
    // far above p, so the count would exceed 6.
    EXPECT_EQ(r.sent[0][1], 6.0f);
}

// Enough events that some break a cell that is a fracture already: both fragments reach the
// nearest other fractures and the line stays as it was.
TEST(CrushPulse, BreakAtAFractureMeasuresToTheNeighbours) {
    pulse_replay r("");
    // At no more than about 5.2 per event, 400 events use some 2100 of this million, so none of
    // the bangs falls silent. 400 breaks among 9998 cells make repeats likely, and the fixed
    // random sequence makes the outcome the same on every run.
    const std::string large = "1000000.0 120.0 10.0 0.5 2.0 0.6 0.05 0.4 0.03 0.02 0.002 1.0 0.0";
    expect_replayed({"repeated breaks", large, bangs(400)}, &r);
    EXPECT_EQ(r.events, 400);
    EXPECT_GT(r.repeated_breaks, 0);
}

// An event leaves outlet 0 first, then outlets 1 to 11 in rising order, and is complete before
// its first output: an event that a patch starts from outlet 0 (here the observer sends "bang"
// back at once) finds the delay, the line and the energy the first one left, and sends what the
// second of two events in a row sends; then the first event's outlets 1 to 11 follow.
TEST(CrushPulse, OutletsInOrderOnceTheEventIsSettled) {
    pulse_replay r("");
    // Supplies the expected values of two plain events in a row; index 0 in each outlet's list is
    // the first event and index 1 the second.
    expect_replayed({"two events", documented, bangs(2)}, &r);
    ASSERT_EQ(r.events, 2);
    korvel::run_on_fresh_thread([&] {
        control_host c("crush_pulse", documented);
        sent_in_order sent(c.h.object(c.id));
        bool sent_back = false;
        sent.after_each = [&](int outlet) {
            if (outlet != 0 || sent_back) return;
            // Set before the send, because the nested event also leaves through outlet 0 and calls
            // this function again; set afterwards, it would start event after event.
            sent_back = true;
            c.h.send(c.id, 0, "bang", std::vector<t_atom>{});
        };
        c.h.send(c.id, 0, "bang", std::vector<t_atom>{});
        // 24 values in all: outlet 0 of the first event, the 12 of the nested one, then outlets 1
        // to 11 of the first.
        std::vector<int> order = {0};
        for (int j = 0; j < 12; ++j) order.push_back(j);
        for (int j = 1; j < 12; ++j) order.push_back(j);
        ASSERT_EQ(sent.outlets(), order);
        EXPECT_TRUE(same_bits(sent.items[0].value, r.sent[0][0]));
        for (int j = 0; j < 12; ++j)
            EXPECT_TRUE(same_bits(sent.items[1 + j].value, r.sent[j][1])) << "second event, outlet " << j;
        // The nested event occupies items 1 to 12, so outlet j of the first event sits at 12 + j,
        // from 13 to 23.
        for (int j = 1; j < 12; ++j)
            EXPECT_TRUE(same_bits(sent.items[12 + j].value, r.sent[j][0])) << "first event, outlet " << j;
    });
}

// The first create shows that the name and arguments are accepted, so the refusal comes from the
// extra argument. A refused create returns -1, reports an error and leaves the earlier instance as
// the one counted.
TEST(CrushPulse, RefusedWhenTheObjectCannotBeAllocated) {
    korvel::host h;
    ASSERT_GE(h.create("crush_pulse", documented), 0);
    // Removes the first creation's lines, so that an error found below belongs to the refused one.
    console_take();
    EXPECT_EQ(h.create("crush_pulse", documented, 1), -1);
    EXPECT_FALSE(error_texts().empty());
    EXPECT_EQ(h.instances(), 1);
}

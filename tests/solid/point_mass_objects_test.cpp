// Tests of hit_mass_bell~ and hit_mass_strand~ through the headless host.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "contact_test_util.h"
#include "solid_test_util.h"

using korvel::test::console_case;
using korvel::test::console_texts;
using korvel::test::count_of;
using korvel::test::message_list;
using korvel::test::number;
using korvel::test::render;
using korvel::test::render_setup;
using korvel::test::solid_host;

namespace {

// Creation under the alias hit_bell~ expects this same line, so the full class name stands here
// whatever name was typed.
const std::string bell_line =
    "   hit_mass_bell~: Nonlinear impact between an 'inertial' hammer and a 'modal' resonator.";
const std::string strand_line =
    "   hit_mass_strand~: Nonlinear impact between an 'inertial' hammer and a 'waveguide' resonator.";

// k alpha lambda mass | N P flags | base factors | freqs | decay times | weight blocks
const std::string three_mode_bell = "10000 1.5 0.01 0.01 3 1 0 1 1 1 300 1100 2500 0.4 0.25 0.15 0 1 0.8 0.6";
// k alpha lambda mass | contact length tension mass flag
const std::string plain_strand = "1000 1.5 0.1 0.01 0.3 0.5 500 0.005 1";

// --- Registration ------------------------------------------------------------------------

TEST(PointMassObjects, RegistrationMatchesTheClassTables) {
    // A bare instance has one pickup, so one outlet.
    const std::vector<std::pair<std::string, korvel::test::registration>> cases = {
        {"hit_mass_bell~", korvel::test::solid_registration(
                               {"hit_mass_bell~", "hit_bell~"},
                               korvel::test::mass_bell_inlets("list[3,1]: interactor properties, striker mass"),
                               {"signal: struck object output"}, korvel::test::mass_bell_methods())},
        {"hit_mass_strand~",
         korvel::test::solid_registration({"hit_mass_strand~", "hit_strand~"},
                                          {{xlet_kind::signal, "signal: external force on striker"},
                                           {xlet_kind::signal, "signal: external force on string"},
                                           {xlet_kind::signal, "signal: additional offset between objects"},
                                           {xlet_kind::float_number, "float: initial striker velocity"},
                                           {xlet_kind::list, "list[3,1]: interactor properties, striker mass"},
                                           {xlet_kind::float_number, "float: contact position along the string"},
                                           {xlet_kind::float_number, "float: string length"},
                                           {xlet_kind::float_number, "float: string tension"},
                                           {xlet_kind::float_number, "float: string mass"}},
                                          {"signal: string output"},
                                          {{0, "strike"},
                                           {0, "nteract_strikr"},
                                           {0, "contact_pos2"},
                                           {0, "str_length2"},
                                           {0, "str_tension2"},
                                           {0, "str_mass2"},
                                           {3, "float"},
                                           {4, "list"},
                                           {5, "float"},
                                           {6, "float"},
                                           {7, "float"},
                                           {8, "float"}})},
    };
    for (const auto& [name, want] : cases) korvel::test::expect_registration(name, want);
}

// Two modes and three pickups: after the flags 0 1 0 come the base factors 1 1 1, the frequencies
// 440 1000, the decay times 0.5 0.3, and three weight blocks that start with their pickup index,
// 0, 1 and 2.
TEST(PointMassObjects, OneOutletPerPickupOfTheBell) {
    solid_host s("hit_mass_bell~", "1000 1.5 0.1 0.01 2 3 0 1 0 1 1 1 440 1000 0.5 0.3 0 1 1 1 1 1 2 1 1");
    // The id is used to look up the object on the next line, so a refused creation must end the
    // test here.
    ASSERT_GE(s.id, 0);
    EXPECT_EQ(object_outlet_count(s.h.object(s.id)), 3);
}

TEST(PointMassObjects, PickupsBeyondTheOutletsOfTheLayerAreNotWritten) {
    // One displacement flag for each of the 300 pickups keeps the rest of the list aligned. The
    // list then carries a weight block for pickup 0 alone, and the second list describes the same
    // bell with just that pickup.
    std::string flags;
    for (int j = 0; j < 300; ++j) flags += " 0";
    korvel::test::expect_pickups_beyond_the_outlets_dropped("hit_mass_bell~",
                                                            "10000 1.5 0.01 0.01 1 300" + flags + " 1 1 1 300 0.4 0 1",
                                                            "10000 1.5 0.01 0.01 1 1 0 1 1 1 300 0.4 0 1");
}

// --- Creation console ----------------------------------------------------------------------

TEST(PointMassObjects, CreationConsole) {
    // The posts follow the order in which creation works: counts, striker and contact, pickup
    // flags, mode lists, weights, then modes switched on. A missing atom reads as 0, so a bare
    // bell gets its mass raised to the minimum, while a missing pickup count quietly becomes 1;
    // the complaint about n_picks appears only when a count of 0 or less was given. Weight blocks
    // are matched by their leading index, so "2 0.3 0 1 1 0.7" is complete although it is out of
    // order.
    const std::vector<console_case> cases = {
        {"full bell list",
         "hit_mass_bell~",
         "1000 1.5 0.1 0.01 2 1 0 1 1 1 440 1000 0.5 0.3 0 1 1",
         bell_line,
         {"hit_mass_bell~: object2: n_modes = 2, n_picks = 1.",
          "hit_mass_bell~: Pickup 0 of object2 reads displacement information.", "Mode no.0 switched on.",
          "Mode no.1 switched on.", "hit_mass_bell~: External initialization completed."}},
        {"velocity flags and weight blocks out of order",
         "hit_mass_bell~",
         "1000 1.5 0.1 0.01 1 3 1 1.0 1.5 1 1 1 500 0.5 2 0.3 0 1 1 0.7",
         bell_line,
         {"hit_mass_bell~: object2: n_modes = 1, n_picks = 3.",
          "hit_mass_bell~: Pickup 0 of object2 reads velocity information.",
          "hit_mass_bell~: Pickup 1 of object2 reads velocity information.",
          "hit_mass_bell~: Pickup 2 of object2 reads displacement information.", "Mode no.0 switched on.",
          "hit_mass_bell~: External initialization completed."}},
        {"bare bell",
         "hit_mass_bell~",
         "",
         bell_line,
         {"hit_mass_bell~: object2: n_modes = 1, n_picks = 1.",
          "inertial_obj_b: inertia <= 0 ?!! ...is set to minimum.", "impactor: k < 0 ?!! ...forcing to 0.",
          "hit_mass_bell~: Pickup 0 of object2 reads displacement information.",
          "hit_mass_bell~ mode_freqs2 - number of arguments doesn't match",
          "hit_mass_bell~ mode_ts2 - number of arguments doesn't match",
          "hit_mass_bell~ mode_contribs2 - number of arguments doesn't match", "Mode no.0 switched on.",
          "hit_mass_bell~: External initialization completed."}},
        {"bare bell under its alias",
         "hit_bell~",
         "",
         bell_line,
         {"hit_mass_bell~: object2: n_modes = 1, n_picks = 1.",
          "inertial_obj_b: inertia <= 0 ?!! ...is set to minimum.", "impactor: k < 0 ?!! ...forcing to 0.",
          "hit_mass_bell~: Pickup 0 of object2 reads displacement information.",
          "hit_bell~ mode_freqs2 - number of arguments doesn't match",
          "hit_bell~ mode_ts2 - number of arguments doesn't match",
          "hit_bell~ mode_contribs2 - number of arguments doesn't match", "Mode no.0 switched on.",
          "hit_mass_bell~: External initialization completed."}},
        {"list ending after n_modes",
         "hit_mass_bell~",
         "1000 1.5 0.1 0.01 3",
         bell_line,
         {"hit_mass_bell~: object2: n_modes = 3, n_picks = 1.",
          "hit_mass_bell~: Pickup 0 of object2 reads displacement information.",
          "hit_mass_bell~ mode_freqs2 - number of arguments doesn't match",
          "hit_mass_bell~ mode_ts2 - number of arguments doesn't match",
          "hit_mass_bell~ mode_contribs2 - number of arguments doesn't match", "Mode no.0 switched on.",
          "Mode no.1 switched on.", "Mode no.2 switched on.", "hit_mass_bell~: External initialization completed."}},
        {"list ending inside the weight block",
         "hit_mass_bell~",
         "1000 1.5 0.1 0.01 2 1 0 1 1 1 440 1000 0.5 0.3 0 1",
         bell_line,
         {"hit_mass_bell~: object2: n_modes = 2, n_picks = 1.",
          "hit_mass_bell~: Pickup 0 of object2 reads displacement information.",
          "hit_mass_bell~ mode_contribs2 - number of arguments doesn't match", "Mode no.0 switched on.",
          "Mode no.1 switched on.", "hit_mass_bell~: External initialization completed."}},
        {"counts and contact parameters out of range",
         "hit_mass_bell~",
         "0 -1 -2 0.0005 0 -2",
         bell_line,
         {"hit_mass_bell~: !!! n_modes of object2 <= 0 ?!! Forcing to 1.",
          "hit_mass_bell~: !!! n_picks of object2 <= 0 ?!! Forcing to 1.",
          "hit_mass_bell~: object2: n_modes = 1, n_picks = 1.",
          "inertial_obj_b: inertia <= 0 ?!! ...is set to minimum.", "impactor: k < 0 ?!! ...forcing to 0.",
          "impactor: alpha < 0 ?!! ...forcing 0.", "impactor: lambda < 0 ?!! ...forcing to 0.",
          "hit_mass_bell~: Pickup 0 of object2 reads displacement information.",
          "hit_mass_bell~ mode_freqs2 - number of arguments doesn't match",
          "hit_mass_bell~ mode_ts2 - number of arguments doesn't match",
          "hit_mass_bell~ mode_contribs2 - number of arguments doesn't match", "Mode no.0 switched on.",
          "hit_mass_bell~: External initialization completed."}},
        {"symbol counts read as 0",
         "hit_mass_bell~",
         "1000 1.5 0.1 0.01 many 2.9 1 0",
         bell_line,
         {"hit_mass_bell~: !!! n_modes of object2 <= 0 ?!! Forcing to 1.",
          "hit_mass_bell~: object2: n_modes = 1, n_picks = 2.",
          "hit_mass_bell~: Pickup 0 of object2 reads velocity information.",
          "hit_mass_bell~: Pickup 1 of object2 reads displacement information.",
          "hit_mass_bell~ mode_freqs2 - number of arguments doesn't match",
          "hit_mass_bell~ mode_ts2 - number of arguments doesn't match",
          "hit_mass_bell~ mode_contribs2 - number of arguments doesn't match",
          "hit_mass_bell~ mode_contribs2 - number of arguments doesn't match", "Mode no.0 switched on.",
          "hit_mass_bell~: External initialization completed."}},
        {"full strand list",
         "hit_mass_strand~",
         plain_strand,
         strand_line,
         {"hit_mass_strand~: Pickup of object2 reads velocity information.",
          "hit_mass_strand~: External initialization completed."}},
        {"bare strand under its alias", "hit_strand~", "", strand_line,
         korvel::test::joined(
             {{"inertial_obj_b: inertia <= 0 ?!! ...is set to minimum.", "impactor: k < 0 ?!! ...forcing to 0."},
              korvel::test::bare_string_posts,
              {"hit_mass_strand~: Pickup of object2 reads displacement information.",
               "hit_mass_strand~: External initialization completed."}})},
        {"strand flag 2 reads displacement",
         "hit_mass_strand~",
         "1000 1.5 0.1 0.01 0.3 0.5 500 0.005 2",
         strand_line,
         {"hit_mass_strand~: Pickup of object2 reads displacement information.",
          "hit_mass_strand~: External initialization completed."}},
    };
    // With "many 2.9 1 0" the symbol counts as 0 and is forced to 1 mode, 2.9 gives 2 pickups, and
    // 1 0 are their flags. Nothing is left for the mode lists, so the weight complaint comes
    // twice, once per pickup. Under an alias, the complaints about argument numbers carry the
    // typed name, while the other posts carry the class name.
    for (const console_case& c : cases) korvel::test::expect_creation_console(c);
}

// --- Messages --------------------------------------------------------------------------------

render_setup lasting(long samples, int block = 64) {
    // Only length and block size are set here. The signal inputs keep their defaults, and a test
    // that needs one fills it in on the returned setup.
    render_setup setup;
    setup.samples = samples;
    setup.block = block;
    return setup;
}

// The same action written twice: in tagged, with its selector at inlet 0; in untagged, as a bare
// number or list at the inlet that belongs to it.
struct untagged_case {
    std::string name;
    std::string args;
    message_list tagged;
    message_list untagged;
};

// Both classes take the strike velocity at inlet 3 and the contact list at inlet 4. From inlet 5
// on, the bell expects base factors, frequencies, decay times and weights, the strand contact
// position, length, tension and mass. A strike follows each parameter change so that the change
// can be heard, and the frequency and decay lists also need a base2 before it, since they take
// effect only then.
TEST(PointMassObjects, UntaggedInletMessagesActAsTheirSelectors) {
    const std::string strike = "strike -0.5";
    const std::vector<untagged_case> cases = {
        {"hit_mass_bell~", three_mode_bell, {{0, "strike -0.5"}}, {{3, "-0.5"}}},
        {"hit_mass_bell~",
         three_mode_bell,
         {{0, "nteract_strikr 50000 1.2 0.1 0.03"}, {0, strike}},
         {{4, "50000 1.2 0.1 0.03"}, {0, strike}}},
        {"hit_mass_bell~", three_mode_bell, {{0, "base2 1.3 0.5 2"}, {0, strike}}, {{5, "1.3 0.5 2"}, {0, strike}}},
        {"hit_mass_bell~",
         three_mode_bell,
         {{0, "mode_freqs2 400 900 3000"}, {0, "base2 1 1 1"}, {0, strike}},
         {{6, "400 900 3000"}, {0, "base2 1 1 1"}, {0, strike}}},
        {"hit_mass_bell~",
         three_mode_bell,
         {{0, "mode_ts2 0.1 0.1 0.1"}, {0, "base2 1 1 1"}, {0, strike}},
         {{7, "0.1 0.1 0.1"}, {0, "base2 1 1 1"}, {0, strike}}},
        {"hit_mass_bell~",
         three_mode_bell,
         {{0, "mode_contribs2 0 2 0 1"}, {0, strike}},
         {{8, "0 2 0 1"}, {0, strike}}},
        {"hit_mass_strand~", plain_strand, {{0, "strike -0.5"}}, {{3, "-0.5"}}},
        {"hit_mass_strand~",
         plain_strand,
         {{0, "nteract_strikr 3000 1.2 0.1 0.03"}, {0, strike}},
         {{4, "3000 1.2 0.1 0.03"}, {0, strike}}},
        {"hit_mass_strand~", plain_strand, {{0, "contact_pos2 0.7"}, {0, strike}}, {{5, "0.7"}, {0, strike}}},
        {"hit_mass_strand~", plain_strand, {{0, "str_length2 0.8"}, {0, strike}}, {{6, "0.8"}, {0, strike}}},
        {"hit_mass_strand~", plain_strand, {{0, "str_tension2 300"}, {0, strike}}, {{7, "300"}, {0, strike}}},
        {"hit_mass_strand~", plain_strand, {{0, "str_mass2 0.01"}, {0, strike}}, {{8, "0.01"}, {0, strike}}},
    };
    for (const untagged_case& c : cases) {
        SCOPED_TRACE(c.name + " " + c.tagged.front().second);
        // The baseline is what the case amounts to without the message under test: a plain strike
        // when a parameter is changed first, or no message at all when the strike itself is
        // tested. Without it, two messages that were both ignored would still look alike.
        const message_list baseline = c.tagged.size() > 1 ? message_list{{0, strike}} : message_list{};
        korvel::test::expect_untagged_acts_as_tagged(c.name, c.args, c.tagged, c.untagged, baseline);
    }
}

// These have the wrong number or kind of atoms for their method, or a selector the class does not
// have: base2 takes three numbers and gets two, nteract_strikr takes four and gets three,
// mode_freqs lacks its final 2, and inlet 3 gets a symbol in place of a float. A mode list that is
// too short is different: it does reach its handler, which refuses it with a post.
TEST(PointMassObjects, MessagesOfTheWrongKindsReachNoHandler) {
    const std::vector<std::pair<int, std::string>> wrong = {
        {0, "base2 1.3 0.5"}, {5, "1.3 0.5"}, {0, "nteract_strikr 50000 1.2 0.1"},
        {4, "50000 1.2 0.1"}, {0, "strike"},  {0, "actmodes2"},
        {0, "mode_freqs"},    {3, "fast"},
    };
    for (const auto& [inlet, text] : wrong) {
        SCOPED_TRACE(text);
        korvel::test::expect_message_reaches_no_handler("hit_mass_bell~", three_mode_bell, inlet, text, "strike -0.5");
    }
}

TEST(PointMassObjects, ModeListsAreHeardOnlyFromTheNextBaseMessage) {
    const std::vector<float> plain = render("hit_mass_bell~", three_mode_bell, {{0, "strike -0.5"}});
    // Exact equality is intended: until a base2 arrives, a new mode list must leave the sound
    // unchanged to the last bit.
    EXPECT_EQ(render("hit_mass_bell~", three_mode_bell, {{0, "mode_ts2 0.01 0.01 0.01"}, {0, "strike -0.5"}}), plain);
    EXPECT_EQ(render("hit_mass_bell~", three_mode_bell, {{0, "mode_freqs2 100 200 300"}, {0, "strike -0.5"}}), plain);
    // The base factors 1 1 1 are the ones the bell was created with, so base2 changes nothing by
    // itself and the difference must come from the decay times that it puts into effect.
    EXPECT_NE(render("hit_mass_bell~", three_mode_bell,
                     {{0, "mode_ts2 0.01 0.01 0.01"}, {0, "base2 1 1 1"}, {0, "strike -0.5"}}),
              plain);
}

// The bell has three modes, so 400 900 is one frequency short, and 0 1 1 is a pickup index with
// two weights where three are needed. A list sent straight to an inlet has the selector list, and
// that is the name the post gives, after the alias the object was created under.
TEST(PointMassObjects, ListShorterThanTheModesIsRefusedWithTheSelectorName) {
    EXPECT_EQ(korvel::test::posts_of("hit_bell~", three_mode_bell,
                                     {{0, "mode_freqs2 400 900"}, {6, "400 900"}, {8, "0 1 1"}}),
              (std::vector<std::string>{"hit_bell~ mode_freqs2 - number of arguments doesn't match",
                                        "hit_bell~ list - number of arguments doesn't match",
                                        "hit_bell~ list - number of arguments doesn't match"}));
}

// --- Sound -----------------------------------------------------------------------------------

TEST(PointMassObjects, StruckBellRingsAtItsModesAndDecaysAtTheirDecayTimes) {
    // The checks below turn samples into hertz and seconds with this rate, so it has to be the one
    // the host renders at.
    const double fs = 44100.0;
    const long len = 4096;
    const long t0 = 4410;   // 0.1 s: the hammer has long left the bell
    const long t1 = 13230;  // 0.3 s
    // The render runs a full window past t1, 13230 + 4096 = 17326 samples, so that the later
    // measurement has as much sound as the earlier one. A window lasts about 93 ms, some 28
    // periods of the lowest mode.
    const std::vector<float> out = render("hit_mass_bell~", three_mode_bell, {{0, "strike -1"}}, lasting(t1 + len));
    ASSERT_TRUE(korvel::test::all_finite(out));
    const double freqs[] = {300, 1100, 2500};
    const double decays[] = {0.4, 0.25, 0.15};
    for (int m = 0; m < 3; ++m) {
        // The two instants lie 8820 samples, or 0.2 s, apart, enough for even the slowest mode,
        // with its decay time of 0.4, to fall measurably. The frequency found is returned and
        // checked separately below, where the tolerance grows with the mode: 4.5 Hz at 300 Hz,
        // 37.5 Hz at 2500 Hz.
        const double f = korvel::test::expect_mode(out, t0, t1, len, freqs[m], decays[m], fs, 0.01);
        // The warping of the trapezoidal rule stays near 1% up to 2.5 kHz.
        EXPECT_NEAR(f, freqs[m], 0.015 * freqs[m]);
    }
}

// Positive velocity carries the hammer away from the bell, and negative velocity, as in the other
// strikes, drives it in. The output is held to a tiny peak instead of exact zero.
TEST(PointMassObjects, StrikeAwayFromTheBellNeverTouchesIt) {
    solid_host s("hit_mass_bell~", three_mode_bell);
    console_take();
    s.h.send_message(s.id, 0, "strike 0.5");
    const std::vector<float> out = s.render(4410);
    EXPECT_LT(korvel::test::peak(out), 1e-8f);
}

TEST(PointMassObjects, ConstantOffsetBringsContactInTheFirstSample) {
    // The striker rests at 0; a positive offset puts the bell's surface above it at once, and
    // the contact pushes the bell down (its weights are positive) in that very sample.
    const std::vector<float> offset(2, 1e-3f);
    // Blocks of one sample and no strike leave the offset as the only difference between the two
    // renders. Only sample 0 is compared, so a contact that began one sample late would fail.
    render_setup pushed = lasting(2, 1);
    pushed.offset = offset;
    const std::vector<float> apart = render("hit_mass_bell~", three_mode_bell, {}, lasting(2, 1));
    const std::vector<float> touching = render("hit_mass_bell~", three_mode_bell, {}, pushed);
    EXPECT_LT(touching[0], apart[0]);
}

TEST(PointMassObjects, StruckStringSoundsAtItsFundamental) {
    // For the length 0.5, tension 500 and mass 0.005 in plain_strand, an ideal string has its
    // fundamental at sqrt(500 / (0.005 / 0.5)) / (2 * 0.5), about 224 Hz, which lies between the
    // 100 and 300 passed here.
    korvel::test::expect_struck_string_fundamental("hit_mass_strand~", plain_strand, 0, 100, 300, 0.03);
}

// --- Block sizes and buffers -------------------------------------------------------------------

TEST(PointMassObjects, OutputIsTheSameForEveryBlockSizeAndBufferLayout) {
    // Where one block ends and the next begins is the host's choice, so state must carry over
    // exactly. Both resonator kinds are run, since each keeps its own kind of state between
    // samples.
    for (const auto& [name, args] : std::vector<std::pair<std::string, std::string>>{
             {"hit_mass_bell~", three_mode_bell}, {"hit_mass_strand~", plain_strand}}) {
        SCOPED_TRACE(name);
        korvel::test::expect_same_at_every_block_size_and_layout(name, args, "strike -0.7", 0);
    }
}

// A memory request can wait on a lock or on the system for an unbounded time, which an audio
// callback with a fixed deadline cannot afford. The strike makes the routines run through contact
// as well as through rest.
TEST(PointMassObjects, SignalRoutinesAllocateNothing) {
    for (const auto& [name, args] : std::vector<std::pair<std::string, std::string>>{
             {"hit_mass_bell~", three_mode_bell}, {"hit_mass_strand~", plain_strand}}) {
        korvel::test::expect_signal_routines_allocate_nothing(name, args, "strike -1");
    }
}

// --- The striker's bounds ------------------------------------------------------------------------

TEST(PointMassObjects, StrikerBeyondABoundIsHeldThereWithOnePostPerSample) {
    // The bell stands for both classes here; the hold itself is tested directly on point-mass and
    // modal strikers in the frame tests.
    korvel::test::expect_striker_held_at_the_bounds("hit_mass_bell~", three_mode_bell, 0);
}

TEST(PointMassObjects, StrikerPushedOutwardPostsAtEverySample) {
    // Struck away from the bell at 1e7 m/s, the hammer passes 10000 in its 45th sample; the
    // outward force then pushes it past the bound again in every sample.
    solid_host s("hit_mass_bell~", three_mode_bell, 50);
    // The hold sets velocity to zero and the bound itself is allowed, so without a force the
    // hammer would rest there silently after one post. This constant force is what pushes it out
    // again.
    s.h.set_signal_constant(s.id, 0, 1.0f);
    s.h.send_message(s.id, 0, "strike 10000000");
    // Taken after creation and the strike, so that the texts counted below come from rendering
    // alone.
    console_take();
    s.render(1000);
    const std::vector<std::string> texts = console_texts();
    const long posts = count_of(texts, "hit_mass_bell~: object1 stopped at STRIKE_POS_MAX!");
    // The matching posts make up the whole console, so nothing else was posted while rendering.
    EXPECT_EQ(posts, static_cast<long>(texts.size()));
    // At 44100 samples per second the hammer moves about 226.76 per sample: 9977 after 44 samples,
    // 10204 after 45. The first 44 samples are therefore silent and the other 956 post once each.
    EXPECT_EQ(posts, 1000 - 44);
}

// --- Non-finite inputs --------------------------------------------------------------------------

TEST(PointMassObjects, NonFiniteSignalsDoNotPoisonTheObject) {
    // A burst of NaN and both infinities on one inlet while the hammer strikes. On a force inlet
    // such samples count as no force, so the sound is that of silence there; on the offset inlet
    // the contact gives no force for them, and the object sounds on, finitely.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const long samples = 4410;
    std::vector<float> burst(samples, 0.0f);
    // The pattern NaN, infinity, minus infinity runs four times from the first sample on. The
    // remaining samples are zero, which leaves the rest of the render to show whether a bad value
    // stayed in the object's state: in a recursive filter, a NaN that gets in feeds itself back
    // from then on.
    for (int n = 0; n < 12; ++n) burst[n] = n % 3 == 0 ? nan : n % 3 == 1 ? inf : -inf;
    for (const auto& [name, args] : std::vector<std::pair<std::string, std::string>>{
             {"hit_mass_bell~", three_mode_bell}, {"hit_mass_strand~", plain_strand}}) {
        // Rendered once per class with no signal on the inlets, as the reference for all three of
        // them.
        const std::vector<float> clean = render(name, args, {{0, "strike -1"}}, lasting(samples));
        // Inlets 0 and 1 carry the forces on striker and resonator, inlet 2 the offset. Just one
        // of them gets the burst in each pass, so a failure points to its inlet.
        for (int inlet : {0, 1, 2}) {
            SCOPED_TRACE(name + " inlet " + std::to_string(inlet));
            render_setup setup = lasting(samples);
            (inlet == 0 ? setup.force1 : inlet == 1 ? setup.force2 : setup.offset) = burst;
            const std::vector<float> out = render(name, args, {{0, "strike -1"}}, setup);
            EXPECT_TRUE(korvel::test::all_finite(out));
            if (inlet < 2) {
                // Equality to the last bit means that a bad force sample acts exactly as a zero
                // would, even while the hammer strikes.
                EXPECT_EQ(out, clean);
            } else {
                // A disturbed offset may change the contact, so the sound need not match. It must
                // still reach a tenth of the clean peak, because an object that merely fell silent
                // would also pass the finiteness check.
                EXPECT_GT(korvel::test::peak(out), 0.1f * korvel::test::peak(clean));
            }
        }
    }
}

// --- Creation failures ---------------------------------------------------------------------------

TEST(PointMassObjects, HugeAndNotANumberCountsAreHandledSafely) {
    // A float count beyond the int range saturates: no resonator of that size can be made.
    korvel::test::expect_creation_refused("hit_mass_bell~", "1000 1.5 0.1 0.01 1e30 1",
                                          {"hit_mass_bell~: object2: n_modes = 2147483647, n_picks = 1.",
                                           "hit_mass_bell~: !!! Creation of new modal_obj failed!"});
    {
        // Passed as atoms instead of text, so the NaN arrives as a float. It counts as 0 and -1e30
        // saturates at INT_MIN, so both counts are forced to 1 and, unlike with 1e30 above,
        // creation succeeds.
        const std::vector<t_atom> args = {
            number(1.0),  number(1.0), number(1.0), number(1.0), number(std::numeric_limits<double>::quiet_NaN()),
            number(-1e30)};
        console_take();
        korvel::host h;
        EXPECT_GE(h.create("hit_mass_bell~", args), 0);
        const std::vector<std::string> texts = console_texts();
        // Exactly one post for each count shows that neither was accepted as given nor reported
        // twice.
        EXPECT_EQ(count_of(texts, "hit_mass_bell~: !!! n_modes of object2 <= 0 ?!! Forcing to 1."), 1);
        EXPECT_EQ(count_of(texts, "hit_mass_bell~: !!! n_picks of object2 <= 0 ?!! Forcing to 1."), 1);
    }
}

TEST(PointMassObjects, InstanceMissingAPartIsRefused) {
    struct failure_case {
        std::string name;
        std::string args;
        std::vector<std::string> texts;  // the failure texts a refused creation may post
    };
    // Both argument lists make a working object in the tests above, so a refusal here comes from
    // the missing part and not from the arguments. The bell has a third way to fail, its pickup
    // functions, for which the strand lists no text.
    const std::vector<failure_case> cases = {
        {"hit_mass_bell~",
         three_mode_bell,
         {"hit_mass_bell~: !!! Creation of new inertial_obj failed!",
          "hit_mass_bell~: !!! Creation of new modal_obj failed!",
          "hit_mass_bell~: !!! Something wrong with pointer to pickup_signal functions of modal_obj!"}},
        {"hit_mass_strand~",
         plain_strand,
         {"hit_mass_strand~: !!! Creation of new inertial_obj failed!",
          "hit_mass_strand~: !!! Creation of new waveguide_obj failed!"}},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.name);
        korvel::test::expect_refused_without_each_part(c.name, c.args, c.texts);
    }
}

}  // namespace

// Tests of the friction, modal-striker and linear-impact objects through the headless host.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "contact_test_util.h"
#include "interactor_texts.h"

using korvel::test::console_case;
using korvel::test::console_texts;
using korvel::test::joined;
using korvel::test::message_list;
using korvel::test::render;
using korvel::test::render_setup;
using korvel::test::solid_host;

namespace {

// Runs the six contact objects (two with friction, two with nonlinear impact, two with linear
// impact) through the headless host and checks their registration, console lines, messages, sound
// and failure handling. The creation lists at the top are put together from shared text pieces,
// and all_six pairs each with the message that starts its sound. Most tests take an instance from
// that table, render one outlet and compare the samples with another render or with values
// computed from the list. Some tests pick objects by their position in the table and others cut
// the lists at a known length, so the order of the table and the layout of the strings are part of
// what the tests depend on.
constexpr double fs = 44100.0;

// --- Creation lists ----------------------------------------------------------------------------
// Friction: bristle stiffness, damping, viscous friction, dynamic and static friction,
// break-away, Stribeck velocity, normal force, noise.
const std::string friction = "10000 1 0.4 0.3 0.5 0.7 0.1 2 0";

// A bow of one very slow mode: light weight makes it heavy, so the string hardly slows it.
// | N P flag | base factors | freq | decay | weight block | string: contact, length, tension, mass, flag
std::string bowed_string(const std::string& length) {
    // Read in order after the nine friction numbers: one mode, one pickup, flag 0; base factors 1
    // 1 1; frequency 0.05; decay 1000; pickup 0 with weight 0.001; then contact 0.2, the given
    // length, tension 700, mass 0.00138 and flag 1. A flag of 0 makes a pickup read displacement
    // and 1 velocity. The result must begin with the friction text, because the degenerate
    // friction test replaces exactly that prefix.
    return friction + " 1 1 0 1 1 1 0.05 1000 0 0.001 0.2 " + length + " 700 0.00138 1";
}

// A slow heavy rubber against a light one-mode bell at 440 Hz that decays in 2 s.
const std::string rubbed_bell = friction + " 1 1 0 1 1 0 1 1 1 0.05 1000 0 0.001 1 1 1 440 2 0 100";

// A resonating striker: a slow mode that carries it (weight 100, about 10 g) and a ringing one
// at 3000 Hz, read as velocity; the struck bell has three modes.
const std::string striker = "2 1 1";
// Three base factors, two frequencies (0.5 and 3000), two decay times (10 and 0.05), then pickup 0
// with one weight per mode (100 and 5). The two modes must agree with the leading 2 of the striker
// head.
const std::string striker_body = "1 1 1 0.5 3000 10 0.05 0 100 5";
// Three modes, one pickup, flag 0 for displacement.
const std::string bell_head = "3 1 0";
// The frequencies 300, 1100, 2500 and the decay times 0.4, 0.25, 0.15 are repeated as expected
// values in the ringing test, so change both places together.
const std::string bell_body = "1 1 1 300 1100 2500 0.4 0.25 0.15 0 1 0.8 0.6";
// The layout is interactor, both heads, then both bodies: the mode and pickup counts of both
// objects come before any of their mode data.
const std::string struck_bell = "10000 1.5 0.01 " + striker + " " + bell_head + " " + striker_body + " " + bell_body;
// The linear impact takes two interactor numbers where the nonlinear one takes three; the rest of
// the list is the same.
const std::string tapped_bell = "1000 0.1 " + striker + " " + bell_head + " " + striker_body + " " + bell_body;
// The third number here is the mass of the hammer, not an interactor parameter. The hammer has no
// modes, so only the bell's head and body follow.
const std::string mass_tapped_bell = "1000 0.1 0.01 " + bell_head + " " + bell_body;
// Tension 500 N, mass 5 g, length 0.5 m: impedance sqrt(5), a fundamental of 223.6 Hz.
const std::string struck_string = "1000 1.5 0.1 " + striker + " " + striker_body + " 0.3 0.5 500 0.005 1";

// One object ready to play. The args do not include the object name, and place is sent to inlet 0
// after creation.
struct instance {
    std::string name;
    std::string args;
    std::string place;  // the placement message that starts the sound
};

// The outlet of object2: the hammer-tapped bell has no modal striker, so its bell sounds first.
int struck_outlet(const instance& o) { return o.name == "tap_mass_bell~" ? 0 : 1; }

// The order is relied on below: 0 and 1 use friction, 2 to 5 have a striker, and 3 to 5 strike a
// modal bell. Loops over index ranges and the message tables count on these positions, so a new
// object inserted in the middle would silently shift them.
const std::vector<instance> all_six = {
    {"rub_bell_strand~", bowed_string("0.116"), "start_bowing 0.1"},
    {"rub_bell_bell~", rubbed_bell, "start_rubbing 0.1"},
    {"hit_bell_strand~", struck_string, "strike -1"},
    {"hit_bell_bell~", struck_bell, "strike -1"},
    {"tap_bell_bell~", tapped_bell, "strike -1"},
    {"tap_mass_bell~", mass_tapped_bell, "strike -1"},
};

// --- Registration ------------------------------------------------------------------------------

constexpr xlet_kind sig = xlet_kind::signal;
constexpr xlet_kind num = xlet_kind::float_number;
constexpr xlet_kind lst = xlet_kind::list;

// Builds the 13 inlets of an object with two modal parts. Inlets 0 to 2 are signals, 3 takes the
// velocity and 4 the interactor list; 5 to 8 belong to object1 and 9 to 12 to object2. Only the
// texts that differ between the classes are passed in. The inlet numbers in the untagged message
// table follow this order.
std::vector<korvel::test::xlet_row> bell_bell_inlets(const std::string& force1, const std::string& force2,
                                                     const std::string& velocity, const std::string& interactor) {
    return {{sig, force1},
            {sig, force2},
            {sig, "signal: additional offset between objects"},
            {num, velocity},
            {lst, interactor},
            {lst, "list[3]: modal_obj1 base factors"},
            {lst, "list[n_modes]: modal_obj1 modes frequencies"},
            {lst, "list[n_modes]: modal_obj1 modes decay times"},
            {lst, "list[1 + n_modes]: modal_obj1: pickup #, modes weight factors"},
            {lst, "list[3]: modal_obj2 base factors"},
            {lst, "list[n_modes]: modal_obj2 modes frequencies"},
            {lst, "list[n_modes]: modal_obj2 modes decay times"},
            {lst, "list[1 + n_modes]: modal_obj2: pickup #, modes weight factors"}};
}

// Same layout up to inlet 8, but 9 to 12 take single numbers for the string: contact position,
// length, tension and mass. The string's force text is the same for both string objects, so it is
// not a parameter.
std::vector<korvel::test::xlet_row> bell_strand_inlets(const std::string& force1, const std::string& velocity,
                                                       const std::string& interactor) {
    return {{sig, force1},
            {sig, "signal: external force on string"},
            {sig, "signal: additional offset between objects"},
            {num, velocity},
            {lst, interactor},
            {lst, "list[3]: modal_obj base factors"},
            {lst, "list[n_modes]: modes frequencies"},
            {lst, "list[n_modes]: modes decay times"},
            {lst, "list[1 + n_modes]: pickup #, modes weight factors"},
            {num, "float: contact position along the string"},
            {num, "float: string length"},
            {num, "float: string tension"},
            {num, "float: string mass"}};
}

// Lists the messages a class answers to: the selectors on inlet 0, then the untagged ones on
// inlets 3 to 12. With modal2 the second object is modal, otherwise it is a string, which changes
// both its selectors and the kind of its inlets.
std::vector<korvel::test::method_row> bound_methods(const std::string& place, const std::string& interactor,
                                                    bool modal2) {
    std::vector<korvel::test::method_row> m = {{0, place},         {0, interactor}, {0, "actmodes1"},     {0, "base1"},
                                               {0, "mode_freqs1"}, {0, "mode_ts1"}, {0, "mode_contribs1"}};
    // The modal variant has one selector more than the string one: actmodes2 has no inlet of its
    // own, while each of the other four stands beside one of the inlets 9 to 12.
    const std::vector<std::string> second =
        modal2 ? std::vector<std::string>{"actmodes2", "base2", "mode_freqs2", "mode_ts2", "mode_contribs2"}
               : std::vector<std::string>{"contact_pos2", "str_length2", "str_tension2", "str_mass2"};
    for (const std::string& s : second) m.push_back({0, s});
    m.push_back({3, "float"});
    // Inlets 4 to 8 take lists in both variants. Inlets 9 to 12 take lists for a modal second
    // object and floats for a string: with modal2 false, inlet 8 gives "list" and inlet 9 gives
    // "float".
    for (int inlet = 4; inlet <= 12; ++inlet) m.push_back({inlet, modal2 || inlet <= 8 ? "list" : "float"});
    return m;
}

TEST(ContactObjects, RegistrationMatchesTheClassTables) {
    // A bare instance has one pickup per modal object, so one outlet each.
    const std::vector<std::pair<std::string, korvel::test::registration>> cases = {
        {"rub_bell_strand~",
         korvel::test::solid_registration(
             {"rub_bell_strand~"},
             bell_strand_inlets("signal: external bowing force", "float: initial bow velocity",
                                "list[9]: interactor properties"),
             {"signal: bow output", "signal: string output"}, bound_methods("start_bowing", "nteract_pressr", false))},
        {"rub_bell_bell~",
         korvel::test::solid_registration(
             {"rub_bell_bell~"},
             bell_bell_inlets("signal: external rubbing force", "signal: external force on rubbed object",
                              "float: initial rubber velocity", "list[9]: interactor properties"),
             {"signal: rubber output", "signal: rubbed object output"},
             bound_methods("start_rubbing", "nteract_pressr", true))},
        {"hit_bell_strand~",
         korvel::test::solid_registration(
             {"hit_bell_strand~"},
             bell_strand_inlets("signal: external force on striker", "float: initial striker velocity",
                                "list[3]: interactor properties"),
             {"signal: striker output", "signal: string output"}, bound_methods("strike", "nteract", false))},
        {"hit_bell_bell~",
         korvel::test::solid_registration(
             {"hit_bell_bell~"},
             bell_bell_inlets("signal: external force on striker", "signal: external force on struck object",
                              "float: initial striker velocity", "list[3]: interactor properties"),
             {"signal: striker output", "signal: struck object output"}, bound_methods("strike", "nteract", true))},
        {"tap_bell_bell~",
         korvel::test::solid_registration(
             {"tap_bell_bell~", "lin-hit_bell_bell~"},
             bell_bell_inlets("signal: external force on striker", "signal: external force on struck object",
                              "float: initial striker velocity", "list[2]: interactor properties"),
             {"signal: striker output", "signal: struck object output"}, bound_methods("strike", "nteract", true))},
        {"tap_mass_bell~", korvel::test::solid_registration(
                               {"tap_mass_bell~", "tap_bell~"},
                               korvel::test::mass_bell_inlets("list[2,1]: interactor properties, striker mass"),
                               {"signal: struck object output"}, korvel::test::mass_bell_methods())},
    };
    for (const auto& [name, want] : cases) korvel::test::expect_registration(name, want);
}

TEST(ContactObjects, OutletsFollowThePickupsOfBothObjects) {
    // The expected number is the sum of the pickups of both objects. In the hit_bell_bell~ row, "1
    // 2 0 0" is one mode with two pickups and their two flags, and "1 3 0 0 0" is one mode with
    // three, so 2 + 3 = 5. A string adds one outlet, as in 2 + 1 = 3, and the hammer of
    // tap_mass_bell~ adds none.
    const std::vector<std::pair<std::string, int>> cases = {
        {"rub_bell_strand~ " + friction + " 1 2 0 0 1 1 1 1 1 0 1 1 1 0.2 0.3 500 0.005 0", 3},
        {"hit_bell_bell~ 1000 1.5 0.1 1 2 0 0 1 3 0 0 0", 5},
        {"tap_bell_bell~ 1000 0.1 1 3 0 0 0 1 2 0 0", 5},
        {"tap_mass_bell~ 1000 0.1 0.01 1 4", 4},
    };
    for (const auto& [text, outlets] : cases) {
        SCOPED_TRACE(text);
        // Everything before the first blank is the object name and the rest its creation list, so
        // each row needs at least one blank.
        const std::string name = text.substr(0, text.find(' '));
        solid_host s(name, text.substr(text.find(' ') + 1));
        ASSERT_GE(s.id, 0);
        EXPECT_EQ(object_outlet_count(s.h.object(s.id)), outlets);
    }
}

TEST(ContactObjects, PickupsBeyondTheOutletsOfTheLayerAreNotWritten) {
    // The striker's 300 pickups leave no outlet for the string: outlet 0 is the striker's.
    std::string flags;
    // One flag per announced pickup. With fewer than 300, the numbers that follow would be taken
    // for flags and the rest of the list would shift. The two lists passed below differ only in
    // the pickup count and its flags; both give a weight block for pickup 0 alone.
    for (int j = 0; j < 300; ++j) flags += " 0";
    korvel::test::expect_pickups_beyond_the_outlets_dropped("hit_bell_strand~",
                                                            "1000 1.5 0.1 1 300" + flags + " 1 1 1 3000 0.05 0 100",
                                                            "1000 1.5 0.1 1 1 0 1 1 1 3000 0.05 0 100");
}

// --- Creation console --------------------------------------------------------------------------

const std::string rub_strand_line = "   rub_bell_strand~: Friction between a 'modal' bow and a 'waveguide' resonator.";
const std::string rub_bell_line = "   rub_bell_bell~: Friction between 2 'modal' resonators.";
const std::string hit_strand_line =
    "   hit_bell_strand~: Nonlinear impact between a 'modal' and a 'waveguide' resonator.";
const std::string hit_bell_line = "   hit_bell_bell~: Nonlinear impact between 2 'modal' resonators.";
const std::string tap_bell_line = "   tap_bell_bell~: Linear impact between 2 'modal' resonators.";
const std::string tap_mass_line =
    "   tap_mass_bell~: Linear impact between an 'intertial' hammer and a 'modal' resonator.";

// The three lines posted when an object gets no usable mode lists; which is 1 or 2 for the object
// concerned. The name is the one the object was created under: for a bell made as
// lin-hit_bell_bell~ these lines carry the alias, while its other lines say tap_bell_bell~.
std::vector<std::string> refused_lists(const std::string& name, int which) {
    const std::string n = std::to_string(which);
    return {name + " mode_freqs" + n + " - number of arguments doesn't match",
            name + " mode_ts" + n + " - number of arguments doesn't match",
            name + " mode_contribs" + n + " - number of arguments doesn't match"};
}

// Belongs to both friction objects and appears once per creation, after any warnings about
// negative friction parameters.
const std::string state_post = "frictionor: state set to 0.000000, 0.000000";
const std::string linear_overflow =
    "Overflow of internal parameters of linear impact interactor: C1, C2 = 0.000000, 0.000000.";
const std::string forcing = "Forcing C1 and C2 to 0.";

// Each row holds a title, the name to create, the creation list, the line describing the class and
// the posts that follow, in order. The flags explain the pickup lines: in the first row, "2 2 1 0"
// after the friction numbers means two modes and two pickups, pickup 0 reading velocity (1) and
// pickup 1 displacement (0).
std::vector<console_case> console_cases() {
    // Counts are truncated and then raised to at least 1: 2.9 modes become 2, and 0, -2 or -3
    // become 1 with a warning. A list that ends early still creates the object: the missing mode
    // lists are refused, but every mode is switched on. For the bare linear objects the overflow
    // pair is expected again after each modal object has been set up, so tap_bell_bell~ shows it
    // three times and tap_mass_bell~ twice.
    return {
        {"full bowed string, pickups 1 and 0",
         "rub_bell_strand~",
         friction + " 2 2 1 0 1 1 1 0.05 40 1000 1 0 0.001 0.001 1 0.001 0.001 0.2 0.116 700 0.00138 1",
         rub_strand_line,
         {"rub_bell_strand~: object1: n_modes = 2, n_picks = 2.",
          "rub_bell_strand~: Pickup 0 of object1 reads velocity information.",
          "rub_bell_strand~: Pickup 1 of object1 reads displacement information.",
          "rub_bell_strand~: Pickup of object2 reads velocity information.", state_post, "Mode no.0 switched on.",
          "Mode no.1 switched on.", "rub_bell_strand~: External initialization completed."}},
        {"bare bowed string", "rub_bell_strand~", "", rub_strand_line,
         joined({{"rub_bell_strand~: object1: n_modes = 1, n_picks = 1.",
                  "rub_bell_strand~: Pickup 0 of object1 reads displacement information.",
                  "rub_bell_strand~: Pickup of object2 reads displacement information.", state_post},
                 refused_lists("rub_bell_strand~", 1),
                 {"Mode no.0 switched on."},
                 korvel::test::bare_string_posts,
                 {"rub_bell_strand~: External initialization completed."}})},
        {"friction counts out of range", "rub_bell_strand~", "-1 -1 -1 -1 -1 -1 -1 -1 -1 0 -3", rub_strand_line,
         joined({{"rub_bell_strand~: !!! n_modes of object1 <= 0 ?!! Forcing to 1.",
                  "rub_bell_strand~: !!! n_picks of object1 <= 0 ?!! Forcing to 1.",
                  "rub_bell_strand~: object1: n_modes = 1, n_picks = 1.",
                  "rub_bell_strand~: Pickup 0 of object1 reads displacement information.",
                  "rub_bell_strand~: Pickup of object2 reads displacement information."},
                 korvel::test::frictionor_negative_posts,
                 {state_post},
                 refused_lists("rub_bell_strand~", 1),
                 {"Mode no.0 switched on."},
                 korvel::test::bare_string_posts,
                 {"rub_bell_strand~: External initialization completed."}})},
        {"full rubbed bell, object2's own flag",
         "rub_bell_bell~",
         friction + " 1 2 0 1 2 1 1.0 1 1 1 0.05 1000 0 0.001 1 0.001 1 1 1 500 1200 1 0.5 0 1 0.7",
         rub_bell_line,
         {"rub_bell_bell~: object1: n_modes = 1, n_picks = 2.",
          "rub_bell_bell~: Pickup 0 of object1 reads displacement information.",
          "rub_bell_bell~: Pickup 1 of object1 reads velocity information.",
          "rub_bell_bell~: object2: n_modes = 2, n_picks = 1.",
          "rub_bell_bell~: Pickup 0 of object2 reads velocity information.", state_post, "Mode no.0 switched on.",
          "Mode no.0 switched on.", "Mode no.1 switched on.", "rub_bell_bell~: External initialization completed."}},
        {"rubbed bell counts out of range", "rub_bell_bell~", friction + " 0 1 0 1 -2", rub_bell_line,
         joined({{"rub_bell_bell~: !!! n_modes of object1 <= 0 ?!! is set to 1.",
                  "rub_bell_bell~: object1: n_modes = 1, n_picks = 1.",
                  "rub_bell_bell~: Pickup 0 of object1 reads displacement information.",
                  "rub_bell_bell~: !!! n_picks of object2 <= 0 ?!! is set to 1.",
                  "rub_bell_bell~: object2: n_modes = 1, n_picks = 1.",
                  "rub_bell_bell~: Pickup 0 of object2 reads displacement information.", state_post},
                 refused_lists("rub_bell_bell~", 1),
                 {"Mode no.0 switched on."},
                 refused_lists("rub_bell_bell~", 2),
                 {"Mode no.0 switched on.", "rub_bell_bell~: External initialization completed."}})},
        {"full struck string",
         "hit_bell_strand~",
         "1000 1.5 0.01 2 1 0 1 1 1 200 700 0.1 0.05 0 1 0.5 0.3 0.5 500 0.005 1",
         hit_strand_line,
         {"hit_bell_strand~: object1: n_modes = 2, n_picks = 1.",
          "hit_bell_strand~: Pickup 0 of object1 reads displacement information.",
          "hit_bell_strand~: Pickup of object2 reads velocity information.", "Mode no.0 switched on.",
          "Mode no.1 switched on.", "hit_bell_strand~: External initialization completed."}},
        {"bare struck string", "hit_bell_strand~", "", hit_strand_line,
         joined({{"hit_bell_strand~: object1: n_modes = 1, n_picks = 1.",
                  "hit_bell_strand~: Pickup 0 of object1 reads displacement information.",
                  "hit_bell_strand~: Pickup of object2 reads displacement information.",
                  "impactor: k < 0 ?!! ...forcing to 0."},
                 refused_lists("hit_bell_strand~", 1),
                 {"Mode no.0 switched on."},
                 korvel::test::bare_string_posts,
                 {"hit_bell_strand~: External initialization completed."}})},
        {"full struck bell, weight blocks out of order",
         "hit_bell_bell~",
         "10000 1.5 0.01 1 1 0 3 2 0 1 1 1 1 2000 0.05 0 1 1 1 1 300 1100 2500 0.4 0.25 0.15 1 0.5 0.5 0.5 0 1 0.8 0.6",
         hit_bell_line,
         {"hit_bell_bell~: object1: n_modes = 1, n_picks = 1.",
          "hit_bell_bell~: Pickup 0 of object1 reads displacement information.",
          "hit_bell_bell~: object2: n_modes = 3, n_picks = 2.",
          "hit_bell_bell~: Pickup 0 of object2 reads displacement information.",
          "hit_bell_bell~: Pickup 1 of object2 reads velocity information.", "Mode no.0 switched on.",
          "Mode no.0 switched on.", "Mode no.1 switched on.", "Mode no.2 switched on.",
          "hit_bell_bell~: External initialization completed."}},
        {"struck bell list ending after object1's head", "hit_bell_bell~", "10000 1.5 0.01 2 0 -1", hit_bell_line,
         joined({{"hit_bell_bell~: !!! n_picks of object1 <= 0 ?!! Forcing to 1.",
                  "hit_bell_bell~: object1: n_modes = 2, n_picks = 1.",
                  "hit_bell_bell~: Pickup 0 of object1 reads displacement information.",
                  "hit_bell_bell~: object2: n_modes = 1, n_picks = 1.",
                  "hit_bell_bell~: Pickup 0 of object2 reads displacement information."},
                 refused_lists("hit_bell_bell~", 1),
                 {"Mode no.0 switched on.", "Mode no.1 switched on."},
                 refused_lists("hit_bell_bell~", 2),
                 {"Mode no.0 switched on.", "hit_bell_bell~: External initialization completed."}})},
        {"full tapped bell under its alias",
         "lin-hit_bell_bell~",
         "1000 0.1 1 1 0 2 1 0 1 1 1 2000 0.05 0 1 1 1 1 440 1000 0.5 0.3 0 1 1",
         tap_bell_line,
         {"tap_bell_bell~: object1: n_modes = 1, n_picks = 1.",
          "tap_bell_bell~: Pickup 0 of object1 reads displacement information.",
          "tap_bell_bell~: object2: n_modes = 2, n_picks = 1.",
          "tap_bell_bell~: Pickup 0 of object2 reads displacement information.", "Mode no.0 switched on.",
          "Mode no.0 switched on.", "Mode no.1 switched on.", "tap_bell_bell~: External initialization completed."}},
        {"bare tapped bell under its alias", "lin-hit_bell_bell~", "", tap_bell_line,
         joined({{"tap_bell_bell~: object1: n_modes = 1, n_picks = 1.",
                  "tap_bell_bell~: Pickup 0 of object1 reads displacement information.",
                  "tap_bell_bell~: object2: n_modes = 1, n_picks = 1.",
                  "tap_bell_bell~: Pickup 0 of object2 reads displacement information.", linear_overflow, forcing},
                 refused_lists("lin-hit_bell_bell~", 1),
                 {"Mode no.0 switched on.", linear_overflow, forcing},
                 refused_lists("lin-hit_bell_bell~", 2),
                 {"Mode no.0 switched on.", linear_overflow, forcing,
                  "tap_bell_bell~: External initialization completed."}})},
        {"tapped bell with negative contact parameters and a count of 2.9", "tap_bell_bell~", "-1 -1 1 1 0 2.9 1 1",
         tap_bell_line,
         joined({{"tap_bell_bell~: object1: n_modes = 1, n_picks = 1.",
                  "tap_bell_bell~: Pickup 0 of object1 reads displacement information.",
                  "tap_bell_bell~: object2: n_modes = 2, n_picks = 1.",
                  "tap_bell_bell~: Pickup 0 of object2 reads velocity information.",
                  "linpactor: elasticity k <= 0 ?!! ...is set to 0!", "linpactor: friction r < 0 ?!! ...is set to 0!",
                  linear_overflow, forcing},
                 refused_lists("tap_bell_bell~", 1),
                 {"Mode no.0 switched on.", linear_overflow, forcing},
                 refused_lists("tap_bell_bell~", 2),
                 {"Mode no.0 switched on.", "Mode no.1 switched on.", linear_overflow, forcing,
                  "tap_bell_bell~: External initialization completed."}})},
        {"full hammer-tapped bell under its alias",
         "tap_bell~",
         "1000 0.1 0.01 2 1 0 1 1 1 440 1000 0.5 0.3 0 1 1",
         tap_mass_line,
         {"tap_mass_bell~: object2: n_modes = 2, n_picks = 1.",
          "tap_mass_bell~: Pickup 0 of object2 reads displacement information.", "Mode no.0 switched on.",
          "Mode no.1 switched on.", "tap_mass_bell~: External initialization completed."}},
        {"bare hammer-tapped bell", "tap_mass_bell~", "", tap_mass_line,
         joined({{"tap_mass_bell~: object2: n_modes = 1, n_picks = 1.",
                  "inertial_obj_b: inertia <= 0 ?!! ...is set to minimum.", linear_overflow, forcing,
                  "tap_mass_bell~: Pickup 0 of object2 reads displacement information."},
                 refused_lists("tap_mass_bell~", 2),
                 {"Mode no.0 switched on.", linear_overflow, forcing,
                  "tap_mass_bell~: External initialization completed."}})},
    };
}

TEST(ContactObjects, CreationConsole) {
    for (const console_case& c : console_cases()) korvel::test::expect_creation_console(c);
}

// --- Messages ----------------------------------------------------------------------------------

struct untagged_case {
    // Points into all_six, which lives as long as the program, so the rows need no copy of the
    // instance.
    const instance* object;
    std::string tagged;  // a selector message on inlet 0
    int inlet;           // the inlet whose untagged message stands for it
};

TEST(ContactObjects, UntaggedInletMessagesActAsTheirSelectors) {
    const instance& strand = all_six[0];
    const instance& rubbed = all_six[1];
    const instance& hit_strand = all_six[2];
    const instance& hit_bell = all_six[3];
    const instance& tap_bell = all_six[4];
    const instance& tap_mass = all_six[5];
    // The rows of each object walk its inlets from 3 upwards. The objects with 13 inlets go up to
    // 12; tap_mass_bell~ stops at 8, since its hammer has no mode inlets and object2 moves down to
    // inlets 5 to 8. The values differ from those in the creation lists, so that a message which
    // takes effect can be heard.
    const std::vector<untagged_case> cases = {
        {&strand, "start_bowing 0.15", 3},
        {&strand, "nteract_pressr 8000 1 0.3 0.3 0.6 0.7 0.1 3 0.5", 4},
        {&strand, "base1 1 1 2", 5},
        {&strand, "mode_freqs1 0.1", 6},
        {&strand, "mode_ts1 0.2", 7},
        {&strand, "mode_contribs1 0 0.01", 8},
        {&strand, "contact_pos2 0.3", 9},
        {&strand, "str_length2 0.2", 10},
        {&strand, "str_tension2 400", 11},
        {&strand, "str_mass2 0.003", 12},
        {&rubbed, "start_rubbing 0.15", 3},
        {&rubbed, "nteract_pressr 8000 1 0.3 0.3 0.6 0.7 0.1 3 0.5", 4},
        {&rubbed, "base1 1 1 2", 5},
        {&rubbed, "mode_freqs1 0.1", 6},
        {&rubbed, "mode_ts1 0.2", 7},
        {&rubbed, "mode_contribs1 0 0.01", 8},
        {&rubbed, "base2 1.2 1 1", 9},
        {&rubbed, "mode_freqs2 600", 10},
        {&rubbed, "mode_ts2 0.01", 11},
        {&rubbed, "mode_contribs2 0 50", 12},
        {&hit_strand, "strike -0.5", 3},
        {&hit_strand, "nteract 3000 1.2 0.3", 4},
        {&hit_strand, "base1 1 0.5 2", 5},
        {&hit_strand, "mode_freqs1 1 2000", 6},
        {&hit_strand, "mode_ts1 10 0.01", 7},
        {&hit_strand, "mode_contribs1 0 50 10", 8},
        {&hit_strand, "contact_pos2 0.7", 9},
        {&hit_strand, "str_length2 0.8", 10},
        {&hit_strand, "str_tension2 300", 11},
        {&hit_strand, "str_mass2 0.01", 12},
        {&hit_bell, "strike -0.5", 3},
        {&hit_bell, "nteract 3000 1.2 0.3", 4},
        {&hit_bell, "base1 1 0.5 2", 5},
        {&hit_bell, "mode_freqs1 1 2000", 6},
        {&hit_bell, "mode_ts1 10 0.01", 7},
        {&hit_bell, "mode_contribs1 0 50 10", 8},
        {&hit_bell, "base2 1.3 0.5 2", 9},
        {&hit_bell, "mode_freqs2 400 900 3000", 10},
        {&hit_bell, "mode_ts2 0.1 0.1 0.1", 11},
        {&hit_bell, "mode_contribs2 0 2 0 1", 12},
        {&tap_bell, "strike -0.5", 3},
        {&tap_bell, "nteract 3000 0.3", 4},
        {&tap_bell, "base1 1 0.5 2", 5},
        {&tap_bell, "mode_freqs1 1 2000", 6},
        {&tap_bell, "mode_ts1 10 0.01", 7},
        {&tap_bell, "mode_contribs1 0 50 10", 8},
        {&tap_bell, "base2 1.3 0.5 2", 9},
        {&tap_bell, "mode_freqs2 400 900 3000", 10},
        {&tap_bell, "mode_ts2 0.1 0.1 0.1", 11},
        {&tap_bell, "mode_contribs2 0 2 0 1", 12},
        {&tap_mass, "strike -0.5", 3},
        {&tap_mass, "nteract_strikr 3000 0.3 0.03", 4},
        {&tap_mass, "base2 1.3 0.5 2", 5},
        {&tap_mass, "mode_freqs2 400 900 3000", 6},
        {&tap_mass, "mode_ts2 0.1 0.1 0.1", 7},
        {&tap_mass, "mode_contribs2 0 2 0 1", 8},
    };
    for (const untagged_case& c : cases) {
        const instance& o = *c.object;
        SCOPED_TRACE(o.name + " " + c.tagged);
        // The part after the selector, which is what the untagged message sends: "str_length2 0.2"
        // on inlet 0 becomes "0.2" on inlet 10.
        const std::string atoms = c.tagged.substr(c.tagged.find(' ') + 1);
        // Inlet 3 is the velocity inlet on all six objects, so a message there starts the sound
        // itself. Sending the usual placement after it would replace the very value under test.
        const bool is_place = c.inlet == 3;
        // Stored mode lists are heard only from the next base-factor message.
        message_list after;
        const std::string selector = c.tagged.substr(0, c.tagged.find(' '));
        // The last character of the selector names the object whose base factors must follow. For
        // "mode_freqs2 600" the added message is "base2 1 1 1", and the placement comes after
        // that.
        if (selector.rfind("mode_freqs", 0) == 0 || selector.rfind("mode_ts", 0) == 0)
            after.emplace_back(0, selector.back() == '1' ? "base1 1 1 1" : "base2 1 1 1");
        if (!is_place) after.emplace_back(0, o.place);
        // Both lists end with the same follow-up messages, so the message under test is the only
        // difference between them.
        message_list tagged = {{0, c.tagged}};
        message_list untagged = {{c.inlet, atoms}};
        tagged.insert(tagged.end(), after.begin(), after.end());
        untagged.insert(untagged.end(), after.begin(), after.end());
        render_setup setup;
        setup.outlet = struck_outlet(o);
        // The same sequence without the message under test. For a placement nothing would be left,
        // so the usual one takes its place: "strike -1" against the tested "strike -0.5".
        const message_list baseline = is_place ? message_list{{0, o.place}} : after;
        korvel::test::expect_untagged_acts_as_tagged(o.name, o.args, tagged, untagged, baseline, setup);
    }
}

TEST(ContactObjects, MessagesOfTheWrongKindsReachNoHandler) {
    struct wrong_case {
        const instance* object;
        int inlet;
        std::string text;
    };
    // Each row breaks one condition of a handler: too few numbers ("base1 1 1"), too many
    // ("nteract 3000 0.3 1" for a linear impact), none at all ("start_bowing", "actmodes2"), or a
    // symbol where a number belongs ("near"). The same count can be right for one class and wrong
    // for another: nteract needs three numbers on the nonlinear objects and two on tap_bell_bell~.
    const std::vector<wrong_case> cases = {
        {&all_six[0], 0, "base1 1 1"},
        {&all_six[0], 5, "1 1"},
        {&all_six[0], 0, "start_bowing"},
        {&all_six[2], 0, "nteract 3000 1.2"},
        {&all_six[2], 4, "3000 1.2"},
        {&all_six[2], 9, "near"},
        {&all_six[3], 0, "nteract 3000 1.2"},
        {&all_six[3], 0, "actmodes2"},
        {&all_six[4], 0, "nteract 3000 0.3 1"},
        {&all_six[4], 4, "3000 0.3 1"},
        {&all_six[5], 0, "nteract_strikr 3000 0.3"},
        {&all_six[5], 4, "3000 0.3 0.03 1"},
    };
    for (const wrong_case& c : cases) {
        const instance& o = *c.object;
        SCOPED_TRACE(o.name + " " + std::to_string(c.inlet) + " " + c.text);
        korvel::test::expect_message_reaches_no_handler(o.name, o.args, c.inlet, c.text, o.place);
    }
}

TEST(ContactObjects, ShortFrictionListIsRefusedWithTheSelectorName) {
    // Eight numbers are one short and are refused, under the selector on inlet 0 and as "list" on
    // inlet 4. The third message has all nine, so it gets through to the interactor, which sets
    // the noise coefficient of -9 to 0.
    EXPECT_EQ(
        korvel::test::posts_of(
            "rub_bell_strand~", bowed_string("0.116"),
            {{0, "nteract_pressr 1 2 3 4 5 6 7 8"}, {4, "1 2 3 4 5 6 7 8"}, {0, "nteract_pressr 1 2 3 4 5 6 7 8 -9"}}),
        (std::vector<std::string>{"rub_bell_strand~ nteract_pressr - number of arguments doesn't match",
                                  "rub_bell_strand~ list - number of arguments doesn't match",
                                  "frictionor: noise coefficient < 0 ?!! ...is set to 0!"}));
}

TEST(ContactObjects, FrictionIgnoresTheOffsetInlet) {
    render_setup plain;
    plain.samples = 3000;
    plain.outlet = 1;
    render_setup offset = plain;
    // One offset value for each of the 3000 rendered samples; the length has to follow
    // plain.samples.
    offset.offset.assign(3000, 0.01f);
    for (int k = 0; k < 2; ++k) {
        const instance& o = all_six[k];
        SCOPED_TRACE(o.name);
        const std::vector<float> reference = render(o.name, o.args, {{0, o.place}}, plain);
        // Without this check, two silent renders would be equal and the comparison below would
        // prove nothing.
        ASSERT_GT(korvel::test::peak(reference), 0.0f);
        EXPECT_EQ(render(o.name, o.args, {{0, o.place}}, offset), reference);
    }
}

// --- Sound -------------------------------------------------------------------------------------

TEST(ContactObjects, BowedStringSustainsAPitchThatFollowsTheLength) {
    // The fundamental 0.5 sqrt(T / (m L)) halves when the length is four times as long; a
    // steady bow keeps the string sounding at a steady level.
    double pitch[2] = {};
    // The second length is four times the first: 4 * 0.116 = 0.464.
    const char* lengths[2] = {"0.116", "0.464"};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(lengths[k]);
        render_setup setup;
        setup.samples = 26460;  // 0.6 s
        setup.outlet = 1;
        const std::vector<float> out =
            render("rub_bell_strand~", bowed_string(lengths[k]), {{0, "start_bowing 0.1"}}, setup);
        ASSERT_TRUE(korvel::test::all_finite(out));
        // The early window covers 0.1 to 0.2 s and the late one 0.5 to 0.6 s, the end of the
        // render. A string that merely rang out after the start would lose level between them.
        const float early = korvel::test::peak_of(out, 4410, 8820);
        const float late = korvel::test::peak_of(out, 22050, 26460);
        EXPECT_GT(early, 0.01f);
        EXPECT_GT(late, 0.9f * early);
        // For the short string 0.00138 * 0.116 = 0.00016008, 700 divided by that is about 4372800,
        // and half its square root gives about 1045.6 Hz. The long string comes to half of it,
        // about 522.8 Hz.
        const double f0 = 0.5 * std::sqrt(700.0 / (0.00138 * std::stod(lengths[k])));
        const long nominal = std::lround(fs / f0);
        // The search runs from an eighth below the nominal period to a quarter above it, wider on
        // the long side because the string sounds flat. At 1045.6 Hz the nominal period is 42
        // samples, so periods from 37 to 52 are tried. The bounds also keep the search clear of
        // twice the period, 84.
        pitch[k] = fs / korvel::test::period_of(out, 8820, 8192, nominal - nominal / 8, nominal + nominal / 4);
        // Bowing, the interpolating delay lines and the loop filter flatten the string a little.
        EXPECT_NEAR(pitch[k], 0.96 * f0, 0.04 * f0);
    }
    // Comparing the two pitches cancels a flattening common to both strings, so the tolerance can
    // be tighter than for each pitch alone.
    EXPECT_NEAR(pitch[0] / pitch[1], 2.0, 0.04);
}

TEST(ContactObjects, RubbedBellSingsAtItsModeAndRingsOutWhenReleased) {
    const long len = 4096;
    render_setup setup;
    setup.samples = 44100;
    setup.outlet = 1;
    // Rubbed for the first 0.25 s, then released: with no normal force the bell rings freely.
    std::vector<float> out;
    // The host is created, played and destroyed inside the fresh thread; only the samples come
    // out, through out.
    korvel::run_on_fresh_thread([&] {
        solid_host s("rub_bell_bell~", rubbed_bell);
        s.h.send_message(s.id, 0, "start_rubbing 0.1");
        s.render(11025, 1);
        // The nine numbers of the creation list again, with the normal force, the eighth, changed
        // from 2 to 0. A shorter message would be refused and the bell would stay under the
        // rubber.
        s.h.send_message(s.id, 0, "nteract_pressr 10000 1 0.4 0.3 0.5 0.7 0.1 0 0");
        out = s.render(44100, 1);
    });
    ASSERT_TRUE(korvel::test::all_finite(out));
    EXPECT_NEAR(korvel::test::peak_near(out, 4410, len, 440.0, fs, 0.05), 440.0, 0.01 * 440.0);
    // Compares the mode at 0.3 s with the mode at 0.8 s. The second window ends at 35280 + 4096 =
    // 39376, inside the 44100 samples rendered.
    korvel::test::expect_mode(out, 13230, 35280, len, 440.0, 2.0, fs, 0.02);
}

struct ringing_case {
    const instance* object;
    int outlet;
    std::vector<double> freqs;
    std::vector<double> decays;
};

TEST(ContactObjects, StruckObjectsRingAtTheirModesAndDecayAtTheirDecayTimes) {
    // The expected values are those of bell_body, which all three lists share. The outlet is 0 for
    // tap_mass_bell~ because its hammer has no pickup, and 1 where the striker's pickup comes
    // first.
    const std::vector<ringing_case> cases = {
        {&all_six[3], 1, {300, 1100, 2500}, {0.4, 0.25, 0.15}},
        {&all_six[4], 1, {300, 1100, 2500}, {0.4, 0.25, 0.15}},
        {&all_six[5], 0, {300, 1100, 2500}, {0.4, 0.25, 0.15}},
    };
    const long len = 4096;
    for (const ringing_case& c : cases) {
        const instance& o = *c.object;
        SCOPED_TRACE(o.name + " outlet " + std::to_string(c.outlet));
        const long t0 = 4410;   // 0.1 s: the striker has long left the bell
        const long t1 = 13230;  // 0.3 s
        render_setup setup;
        // Just long enough for the second window: 13230 + 4096 = 17326 samples.
        setup.samples = t1 + len;
        setup.outlet = c.outlet;
        const std::vector<float> out = render(o.name, o.args, {{0, o.place}}, setup);
        ASSERT_TRUE(korvel::test::all_finite(out));
        for (size_t m = 0; m < c.freqs.size(); ++m) {
            korvel::test::expect_mode(out, t0, t1, len, c.freqs[m], c.decays[m], fs, 0.01);
        }
    }
}

TEST(ContactObjects, StruckStringSoundsAtItsFundamental) {
    // The list gives 0.5 * sqrt(500 / (0.005 * 0.5)) = 223.6 Hz, which lies between the 150 and
    // 250 passed here. Outlet 1 is the string, after the striker's single pickup.
    korvel::test::expect_struck_string_fundamental("hit_bell_strand~", struck_string, 1, 150, 250, 0.02);
}

TEST(ContactObjects, StrikeAwayFromTheStruckObjectNeverTouchesIt) {
    for (int k = 3; k <= 5; ++k) {
        const instance& o = all_six[k];
        SCOPED_TRACE(o.name);
        render_setup setup;
        setup.samples = 4410;
        setup.outlet = struck_outlet(o);
        // A positive velocity carries the striker away, a negative one towards the bell. Both
        // renders are held against the same 1e-8, so the second also shows that the limit is low
        // enough to notice a contact.
        EXPECT_LT(korvel::test::peak(render(o.name, o.args, {{0, "strike 0.5"}}, setup)), 1e-8f);
        EXPECT_GT(korvel::test::peak(render(o.name, o.args, {{0, "strike -0.5"}}, setup)), 1e-8f);
    }
}

TEST(ContactObjects, ConstantOffsetPressesTheObjectsTogether) {
    // At rest, a positive offset lifts the struck surface above the striker: the contact pushes
    // the bell down in the first sample. A negative one keeps them apart, however far.
    for (int k = 3; k <= 5; ++k) {
        const instance& o = all_six[k];
        SCOPED_TRACE(o.name);
        render_setup setup;
        setup.samples = 2;
        // Blocks of one sample, two in all: the test needs no more than the first reaction to the
        // offset.
        setup.block = 1;
        setup.outlet = struck_outlet(o);
        // No placement is sent, so both objects stay where creation put them. The pressed render
        // is compared with this one instead of with zero, so the test does not assume that an
        // untouched object is silent.
        const std::vector<float> resting = render(o.name, o.args, {}, setup);
        setup.offset.assign(2, 1e-3f);
        EXPECT_LT(render(o.name, o.args, {}, setup)[0], resting[0] - 1e-12f);
        setup.offset.assign(2, -1e-3f);
        const std::vector<float> apart = render(o.name, o.args, {}, setup);
        setup.offset.assign(2, -1.0f);
        // Equal sample for sample, though the gap grows from 0.001 to 1: once the objects are
        // apart, the distance must not leak into the sound.
        EXPECT_EQ(render(o.name, o.args, {}, setup), apart);
    }
}

// --- Block sizes, buffers and allocation ---------------------------------------------------------

TEST(ContactObjects, OutputIsTheSameForEveryBlockSizeAndBufferLayout) {
    for (const instance& o : all_six) {
        // Each list in all_six gives every modal object one pickup, so there are two outlets, or
        // one where the striker is the plain hammer.
        const int outlets = o.name == "tap_mass_bell~" ? 1 : 2;
        for (int outlet = 0; outlet < outlets; ++outlet) {
            SCOPED_TRACE(o.name + " outlet " + std::to_string(outlet));
            korvel::test::expect_same_at_every_block_size_and_layout(o.name, o.args, o.place, outlet);
        }
    }
}

TEST(ContactObjects, SignalRoutinesAllocateNothing) {
    for (const instance& o : all_six) korvel::test::expect_signal_routines_allocate_nothing(o.name, o.args, o.place);
}

// --- The striker's bounds ------------------------------------------------------------------------

TEST(ContactObjects, StrikerBeyondABoundIsHeldThere) {
    // Starts at 2 because the two friction objects have no strike message.
    for (int k = 2; k <= 5; ++k) {
        const instance& o = all_six[k];
        korvel::test::expect_striker_held_at_the_bounds(o.name, o.args, struck_outlet(o));
    }
}

// --- Friction without a solution -----------------------------------------------------------------

TEST(ContactObjects, DegenerateFrictionRendersFiniteOutput) {
    // A zero Stribeck velocity, bristle stiffness or static friction makes the bristle law
    // divide by zero somewhere; the solve gives no force rather than a poisoned one, and
    // where the law has no solution at all it says nothing either.
    struct degenerate_case {
        // The nine friction numbers that replace the usual ones at the head of a creation list.
        std::string friction;
        bool silent;  // no console line while bowing
    };
    // Compared with the usual friction text, the rows set the seventh number to 0, then the first,
    // then the fourth and fifth together, then the fifth alone.
    const std::vector<degenerate_case> cases = {
        {"10000 1 0.4 0.3 0.5 0.7 0 2 0", true},  // Stribeck velocity 0
        {"0 1 0.4 0.3 0.5 0.7 0.1 2 0", true},    // bristle stiffness 0
        {"10000 1 0.4 0 0 0.7 0.1 2 0", true},    // no friction level at all
        // Static friction 0 leaves a steady-state deflection that vanishes at rest, where the
        // solve cannot converge: those samples get no force and no warning.
        {"10000 1 0.4 0.3 0 0.7 0.1 2 0", true},
    };
    for (const degenerate_case& c : cases) {
        for (const std::string& name : {std::string("rub_bell_strand~"), std::string("rub_bell_bell~")}) {
            SCOPED_TRACE(name + " " + c.friction);
            const std::string rest = name == "rub_bell_strand~" ? bowed_string("0.116") : rubbed_bell;
            // Cuts the usual friction numbers off the front and puts the degenerate ones there,
            // leaving the mode and string data alone. This works by length, so both lists must
            // start with exactly the friction text.
            solid_host s(name, c.friction + rest.substr(friction.size()));
            ASSERT_GE(s.id, 0);
            s.h.send_message(s.id, 0, name == "rub_bell_strand~" ? "start_bowing 0.1" : "start_rubbing 0.1");
            // Throws away the lines from creation and from the start message, so the check below
            // sees only what rendering posts.
            console_take();
            EXPECT_TRUE(korvel::test::all_finite(s.render(4410, 0)));
            // Reads the second object's output from the render just done, without running the
            // audio again.
            EXPECT_TRUE(korvel::test::all_finite(s.h.signal_output(s.id, 1)));
            if (c.silent) {
                EXPECT_EQ(console_texts(), std::vector<std::string>{});
            }
        }
    }
}

// --- Creation failures -----------------------------------------------------------------------------

TEST(ContactObjects, HugeCountsAreRefusedWithTheFailureText) {
    // Counts beyond the int range are held at 2147483647 and posted that way, for 1e30 as well as
    // for 3e9; the creation then fails. The huge count stands once for the first object, otherwise
    // for the second, and in the last row for pickups instead of modes. The texts name the refused
    // part differently: "object2" in hit_bell_bell~, "modal_obj" in the other two classes.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"rub_bell_strand~ " + friction + " 1e30 1",
         {"rub_bell_strand~: object1: n_modes = 2147483647, n_picks = 1.",
          "rub_bell_strand~: !!! Creation of new modal_obj failed!"}},
        {"hit_bell_bell~ 1000 1.5 0.1 1 1 0 3e9 1",
         {"hit_bell_bell~: object2: n_modes = 2147483647, n_picks = 1.",
          "hit_bell_bell~: !!! Creation of new object2 failed!"}},
        {"tap_mass_bell~ 1000 0.1 0.01 1e30 1",
         {"tap_mass_bell~: object2: n_modes = 2147483647, n_picks = 1.",
          "tap_mass_bell~: !!! Creation of new modal_obj failed!"}},
        // A huge pickup count is refused as quickly: the refusal never walks its empty tables.
        {"tap_mass_bell~ 1000 0.1 0.01 1 1e30 0",
         {"tap_mass_bell~: object2: n_modes = 1, n_picks = 2147483647.",
          "tap_mass_bell~: !!! Creation of new modal_obj failed!"}},
    };
    for (const auto& [text, posts] : cases) {
        SCOPED_TRACE(text);
        korvel::test::expect_creation_refused(text.substr(0, text.find(' ')), text.substr(text.find(' ') + 1), posts);
    }
}

TEST(ContactObjects, InstanceMissingAPartIsRefused) {
    struct failure_case {
        const instance* object;
        std::vector<std::string> texts;  // the failure texts that a refused creation may post
    };
    // Each row collects the failure texts of one class, since the text depends on which part could
    // not be made. The wording varies by class: objects with two modal parts speak of object1 and
    // object2, the others of modal_obj, waveguide_obj or inertial_obj, and the pickup text of
    // tap_mass_bell~ has no "!!!" and ends with a period.
    const std::vector<failure_case> cases = {
        {&all_six[0],
         {"rub_bell_strand~: !!! Creation of new modal_obj failed!",
          "rub_bell_strand~: !!! Something wrong with pointer to pickup_signal functions of modal_obj!",
          "rub_bell_strand~: !!! Creation of new waveguide_obj failed!"}},
        {&all_six[1],
         {"rub_bell_bell~: !!! Creation of new object1 failed!",
          "rub_bell_bell~: !!! Something wrong with pointer to pickup_signal functions of object1!",
          "rub_bell_bell~: !!! Creation of new object2 failed!",
          "rub_bell_bell~: !!! Something wrong with pointer to pickup_signal functions of object2!"}},
        {&all_six[2],
         {"hit_bell_strand~: !!! Creation of new modal_obj failed!",
          "hit_bell_strand~: !!! Something wrong with pointer to pickup_signal functions of modal_obj!",
          "hit_bell_strand~: !!! Creation of new waveguide_obj failed!"}},
        {&all_six[3],
         {"hit_bell_bell~: !!! Creation of new object1 failed!",
          "hit_bell_bell~: !!! Something wrong with pointer to pickup_signal functions of object1!",
          "hit_bell_bell~: !!! Creation of new object2 failed!",
          "hit_bell_bell~: !!! Something wrong with pointer to pickup_signal functions of object2!"}},
        {&all_six[4],
         {"tap_bell_bell~: !!! Creation of new object1 failed!",
          "tap_bell_bell~: !!! Something wrong with pointer to pickup_signal functions of object1!",
          "tap_bell_bell~: !!! Creation of new object2 failed!",
          "tap_bell_bell~: !!! Something wrong with pointer to pickup_signal functions of object2!"}},
        {&all_six[5],
         {"tap_mass_bell~: !!! Creation of new inertial_obj failed!",
          "tap_mass_bell~: !!! Creation of new modal_obj failed!",
          "tap_mass_bell~: Something wrong with pointer to pickup_signal functions of modal_obj."}},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.object->name);
        korvel::test::expect_refused_without_each_part(c.object->name, c.object->args, c.texts);
    }
}

}  // namespace

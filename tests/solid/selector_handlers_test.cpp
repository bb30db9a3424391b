// Tests that each selector of the eight contact objects reaches its own handler, told apart by
// what the handler posts and by what it changes in the sound and what it leaves alone.
#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "contact_test_util.h"
#include "interactor_texts.h"
#include "solid_test_util.h"

using korvel::test::message_list;

namespace {

// What a message does to the sound of a struck, bowed or rubbed instance.
enum class heard {
    starts_sound,  // the placement: the sound it starts, against an instance left alone
    at_once,       // sent before the placement, it changes the sound
    after_base,    // stored only: the sound changes only once `base` has followed it
    never,         // refused: the sound is that of an instance that never had it
};

// One selector message with its expectation, which comes from the handler's own texts and
// effect and not from the binding: a message bound to a wrong handler of the same argument
// kinds posts other texts (each object's lists post once per mode, and the two resonators of a
// class have different mode counts) or changes the sound otherwise.
struct selector_case {
    std::string message;             // on inlet 0
    int inlet;                       // the inlet whose untagged message stands for it, or -1
    std::vector<std::string> posts;  // exactly what the message posts
    heard effect;
    std::string base = {};  // for after_base: the base-factor message of the same object
};

struct class_case {
    std::string name;
    std::string args;
    std::string place;
    std::vector<selector_case> selectors;
};

std::vector<std::string> repeated(const std::string& prefix, int n, const std::string& suffix) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(prefix + std::to_string(i) + suffix);
    return out;
}

// The messages of modal resonator `which` with `modes` modes whose list inlets start at `first`.
std::vector<selector_case> modal_cases(int which, int modes, int first) {
    const std::string w = std::to_string(which);
    const std::string base = "base" + w + " 1 1 1";
    return {
        {"actmodes" + w + " 1", -1, {"Number of active modes: 1"}, heard::at_once},
        {"actmodes" + w + " " + std::to_string(modes + 1),
         -1,
         {"Modal object has " + std::to_string(modes) + " modes. You can not activate more at runtime.",
          "Number of active modes: " + std::to_string(modes)},
         heard::never},
        {"base" + w + " 1e6 1 1", first, repeated("Mode no.", modes, " switched off."), heard::at_once},
        {"mode_freqs" + w + " -1 -1 -1 -1", first + 1, repeated("warning: setting Freq0", modes, " = 0."),
         heard::after_base, base},
        {"mode_ts" + w + " -1 -1 -1 -1", first + 2,
         repeated("warning: t_e of mode no.", modes, " <= 0?! Is set to 0.000000."), heard::after_base, base},
        {"mode_contribs" + w + " 7 1 1 1 1", first + 3, repeated("mode no.", modes, " or pick no.7 do not exist!"),
         heard::never},
        {"mode_contribs" + w + " 0 3 3 3 3", first + 3, {}, heard::at_once},
    };
}

// The messages of a string object2 whose number inlets start at `first`, each out of range.
std::vector<selector_case> string_cases(int first) {
    const std::string warn = "wg: WARNING! ";
    return {
        {"contact_pos2 5",
         first,
         {warn + "Strike position across wg object should range from 0.01 to 0.99 -> setting to 0.99"},
         heard::at_once},
        {"str_length2 5",
         first + 1,
         {warn + "String length should range from 0.05 to 2 meters -> setting to 2.0"},
         heard::at_once},
        {"str_tension2 5000",
         first + 2,
         {warn + "String tension should range from 1 to 1000 N -> setting to 1000"},
         heard::at_once},
        {"str_mass2 5",
         first + 3,
         {warn + "String mass should range from 0.0005 to 0.1 Kg -> setting to 0.1"},
         heard::at_once},
    };
}

std::vector<selector_case> joined(std::initializer_list<std::vector<selector_case>> parts) {
    std::vector<selector_case> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

const std::vector<std::string> impactor_posts = {"impactor: k < 0 ?!! ...forcing to 0.",
                                                 "impactor: alpha < 0 ?!! ...forcing 0.",
                                                 "impactor: lambda < 0 ?!! ...forcing to 0."};
const std::vector<std::string> linpactor_posts = {
    "linpactor: elasticity k <= 0 ?!! ...is set to 0!", "linpactor: friction r < 0 ?!! ...is set to 0!",
    "Overflow of internal parameters of linear impact interactor: C1, C2 = 0.000000, 0.000000.",
    "Forcing C1 and C2 to 0."};
const std::string inertia_post = "inertial_obj_b: inertia <= 0 ?!! ...is set to minimum.";
const std::vector<std::string>& friction_posts = korvel::test::frictionor_negative_posts;

std::vector<selector_case> place_case(const std::string& place) { return {{place, 3, {}, heard::starts_sound}}; }

// Friction: bristle stiffness, damping, viscous, dynamic and static friction, break-away,
// Stribeck velocity, normal force, noise.
const std::string friction = "10000 1 0.4 0.3 0.5 0.7 0.1 2 0";
// A two-mode modal striker, rubber or bow (a slow heavy mode and one at 3000 Hz) and a
// three-mode bell: | head | base factors, frequencies, decay times, one weight block.
const std::string head1 = "2 1 0";
const std::string body1 = "1 1 1 0.5 3000 10 0.05 0 100 5";
const std::string head2 = "3 1 0";
const std::string body2 = "1 1 1 300 1100 2500 0.4 0.25 0.15 0 1 0.8 0.6";
const std::string string_block = "0.3 0.5 500 0.005 1";
const std::string bow1 = "1 1 1 0.05 3000 1000 0.05 0 0.001 0.01";

std::vector<class_case> all_eight() {
    const std::string pressr = "nteract_pressr -1 -1 -1 -1 -1 -1 -1 -1 -1";
    return {
        {"rub_bell_strand~", friction + " " + head1 + " " + bow1 + " 0.3 0.116 700 0.00138 1", "start_bowing 0.1",
         joined({place_case("start_bowing 0.1"),
                 {{pressr, 4, friction_posts, heard::at_once}},
                 modal_cases(1, 2, 5),
                 string_cases(9)})},
        {"rub_bell_bell~",
         friction + " " + head1 + " " + head2 + " " + bow1 + " 1 1 1 440 1000 1500 2 1 0.5 0 100 100 100",
         "start_rubbing 0.1",
         joined({place_case("start_rubbing 0.1"),
                 {{pressr, 4, friction_posts, heard::at_once}},
                 modal_cases(1, 2, 5),
                 modal_cases(2, 3, 9)})},
        {"hit_bell_strand~", "1000 1.5 0.1 " + head1 + " " + body1 + " " + string_block, "strike -1",
         joined({place_case("strike -1"),
                 {{"nteract 0 -1 -1", 4, impactor_posts, heard::at_once}},
                 modal_cases(1, 2, 5),
                 string_cases(9)})},
        {"hit_bell_bell~", "10000 1.5 0.01 " + head1 + " " + head2 + " " + body1 + " " + body2, "strike -1",
         joined({place_case("strike -1"),
                 {{"nteract 0 -1 -1", 4, impactor_posts, heard::at_once}},
                 modal_cases(1, 2, 5),
                 modal_cases(2, 3, 9)})},
        {"hit_mass_bell~", "10000 1.5 0.01 0.01 " + head2 + " " + body2, "strike -1",
         joined(
             {place_case("strike -1"),
              {{"nteract_strikr 0 -1 -1 0", 4, korvel::test::joined({{inertia_post}, impactor_posts}), heard::at_once}},
              modal_cases(2, 3, 5)})},
        {"hit_mass_strand~", "1000 1.5 0.1 0.01 " + string_block, "strike -1",
         joined(
             {place_case("strike -1"),
              {{"nteract_strikr 0 -1 -1 0", 4, korvel::test::joined({{inertia_post}, impactor_posts}), heard::at_once}},
              string_cases(5)})},
        {"tap_bell_bell~", "1000 0.1 " + head1 + " " + head2 + " " + body1 + " " + body2, "strike -1",
         joined({place_case("strike -1"),
                 {{"nteract -1 -1", 4, linpactor_posts, heard::at_once}},
                 modal_cases(1, 2, 5),
                 modal_cases(2, 3, 9)})},
        {"tap_mass_bell~", "1000 0.1 0.01 " + head2 + " " + body2, "strike -1",
         joined(
             {place_case("strike -1"),
              {{"nteract_strikr -1 -1 0", 4, korvel::test::joined({{inertia_post}, linpactor_posts}), heard::at_once}},
              modal_cases(2, 3, 5)})},
    };
}

// Every outlet of an instance that had `messages`, one after the other, over 4000 samples.
std::vector<float> render_all(const class_case& c, const message_list& messages) {
    std::vector<float> out;
    korvel::run_on_fresh_thread([&] {
        korvel::test::solid_host s(c.name, c.args);
        ASSERT_GE(s.id, 0);
        for (const auto& [inlet, text] : messages) s.h.send_message(s.id, inlet, text);
        s.render(4000);
        const int outlets = object_outlet_count(s.h.object(s.id));
        for (int j = 0; j < outlets; ++j) {
            const std::vector<float>& o = s.h.signal_output(s.id, j);
            out.insert(out.end(), o.begin(), o.begin() + 4000);
        }
    });
    return out;
}

void expect_heard(const class_case& c, const selector_case& s, int inlet, const std::string& text) {
    const message_list place = {{0, c.place}};
    switch (s.effect) {
    case heard::starts_sound:
        EXPECT_NE(render_all(c, {{inlet, text}}), render_all(c, {}));
        break;
    case heard::at_once:
        EXPECT_NE(render_all(c, {{inlet, text}, {0, c.place}}), render_all(c, place));
        break;
    case heard::after_base:
        EXPECT_EQ(render_all(c, {{inlet, text}, {0, c.place}}), render_all(c, place));
        EXPECT_NE(render_all(c, {{inlet, text}, {0, s.base}, {0, c.place}}),
                  render_all(c, {{0, s.base}, {0, c.place}}));
        break;
    case heard::never:
        EXPECT_EQ(render_all(c, {{inlet, text}, {0, c.place}}), render_all(c, place));
        break;
    }
}

TEST(SelectorHandlers, EachSelectorAndItsInletReachTheirOwnHandler) {
    for (const class_case& c : all_eight()) {
        // The expectations tell every two selectors of the class apart, or a swap of their
        // handlers would pass unseen.
        std::map<std::string, std::vector<std::pair<std::vector<std::string>, heard>>> signatures;
        for (const selector_case& s : c.selectors)
            signatures[s.message.substr(0, s.message.find(' '))].emplace_back(s.posts, s.effect);
        for (auto a = signatures.begin(); a != signatures.end(); ++a) {
            for (auto b = std::next(a); b != signatures.end(); ++b)
                EXPECT_NE(a->second, b->second) << c.name << ": " << a->first << " / " << b->first;
        }
        for (const selector_case& s : c.selectors) {
            const std::string atoms = s.message.substr(s.message.find(' ') + 1);
            std::vector<std::pair<int, std::string>> forms = {{0, s.message}};
            if (s.inlet >= 0) forms.emplace_back(s.inlet, atoms);
            for (const auto& [inlet, text] : forms) {
                SCOPED_TRACE(c.name + " inlet " + std::to_string(inlet) + ": " + text);
                EXPECT_EQ(korvel::test::posts_of(c.name, c.args, {{inlet, text}}), s.posts);
                expect_heard(c, s, inlet, text);
            }
        }
    }
}

}  // namespace

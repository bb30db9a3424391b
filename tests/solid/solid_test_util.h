// Helpers of the solid-object tests: the instance at their settings, atoms, checks the classes share.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "console_texts.h"
#include "headless/headless.h"
#include "host/atom.h"
#include "host/console.h"
#include "host/memory.h"
#include "host/symbol.h"
#include "instance_fixture.h"
#include "registration.h"
#include "signals.h"

namespace korvel::test {

inline std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// What a string created with no parameters posts as each one is clamped to its range.
inline const std::vector<std::string> bare_string_posts = {
    "wg: WARNING! String length should range from 0.05 to 2 meters -> setting to 0.05",
    "wg: WARNING! String tension should range from 1 to 1000 N -> setting to 1",
    "wg: WARNING! String mass should range from 0.0005 to 0.1 Kg -> setting to 0.0005",
    "wg: WARNING! Strike position across wg object should range from 0.01 to 0.99 -> setting to 0.01"};

inline t_atom number(double v) {
    t_atom a;
    atom_setfloat(&a, v);
    return a;
}

inline t_atom integer(long v) {
    t_atom a;
    atom_setlong(&a, v);
    return a;
}

inline t_atom symbol(const char* s) {
    t_atom a;
    atom_setsym(&a, gensym(s));
    return a;
}

// A host at 44100 Hz with one instance created from a patch-style argument text; a refused
// creation is for the test to look at.
struct solid_host : instance {
    explicit solid_host(const std::string& name, const std::string& args = "", int block = 64,
                        korvel::buffer_mode mode = korvel::buffer_mode::separate)
        : instance(name, args, audio_settings{44100.0f, block, mode}, creation::may_be_refused) {}
};

// A creation that must succeed and post the banner with the class's description line, then
// exactly `expected`.
struct console_case {
    std::string label;
    std::string name;
    std::string args;
    std::string description;
    std::vector<std::string> expected;  // after the banner
};

inline void expect_creation_console(const console_case& c) {
    SCOPED_TRACE(c.label);
    solid_host s(c.name, c.args);
    EXPECT_GE(s.id, 0);
    EXPECT_EQ(texts_of(s.created), joined({banner(c.description), c.expected}));
}

// A creation must be refused, post each of `posts` exactly once and no completion line.
inline void expect_creation_refused(const std::string& name, const std::string& args,
                                    const std::vector<std::string>& posts) {
    solid_host s(name, args);
    EXPECT_LT(s.id, 0);
    const std::vector<std::string> texts = texts_of(s.created);
    for (const std::string& p : posts) EXPECT_EQ(count_of(texts, p), 1) << p;
    EXPECT_EQ(count_of(texts, name + ": External initialization completed."), 0);
}

// What the messages, sent in turn to a newly created instance, post to the console.
inline std::vector<std::string> posts_of(const std::string& name, const std::string& args,
                                         const std::vector<std::pair<int, std::string>>& messages) {
    solid_host s(name, args);
    console_take();
    for (const auto& [inlet, text] : messages) s.h.send_message(s.id, inlet, text);
    return console_texts();
}

// A strike at a velocity that is not finite or far too large carries the striker past a bound
// in the first sample: it is held there with one post naming the bound, and the outlet of the
// struck object stays finite.
inline void expect_striker_held_at_the_bounds(const std::string& name, const std::string& args, int outlet) {
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<std::pair<float, std::string>> cases = {
        {std::numeric_limits<float>::quiet_NaN(), "STRIKE_POS_MAX"},
        {inf, "STRIKE_POS_MAX"},
        {-inf, "STRIKE_POS_MIN"},
        {1e9f, "STRIKE_POS_MAX"},
    };
    for (const auto& [velocity, bound] : cases) {
        SCOPED_TRACE(name + " " + std::to_string(velocity));
        solid_host s(name, args, 1);
        console_take();
        s.h.send(s.id, 0, "strike", std::vector<t_atom>{number(velocity)});
        const std::vector<float> out = s.render(1, outlet);
        EXPECT_EQ(console_texts(), std::vector<std::string>{name + ": object1 stopped at " + bound + "!"});
        EXPECT_TRUE(all_finite(out));
    }
}

// Sounding after `place`, the signal routines must allocate neither from the object layer nor
// from the host.
inline void expect_signal_routines_allocate_nothing(const std::string& name, const std::string& args,
                                                    const std::string& place) {
    SCOPED_TRACE(name);
    solid_host s(name, args);
    s.h.send_message(s.id, 0, place);
    s.render(6400);
    EXPECT_EQ(s.h.perform_allocations(), 0);
    EXPECT_EQ(s.h.perform_host_allocations(), 0);
}

// An instance with more pickups than the object layer builds outlets for (it builds at most
// 255) must render into the outlets it has and nowhere else; each of them reads the unweighted
// sum of its resonator, so outlet 0 sounds as that of the same instance with a single pickup.
inline void expect_pickups_beyond_the_outlets_dropped(const std::string& name, const std::string& many,
                                                      const std::string& one) {
    SCOPED_TRACE(name);
    std::vector<float> wide;
    std::vector<float> narrow;
    korvel::run_on_fresh_thread([&] {
        solid_host s(name, many);
        ASSERT_GE(s.id, 0);
        EXPECT_EQ(object_outlet_count(s.h.object(s.id)), 255);
        s.h.send_message(s.id, 0, "strike -1");
        wide = s.render(2000);
        for (int j = 0; j < 255; ++j) EXPECT_TRUE(all_finite(s.h.signal_output(s.id, j))) << "outlet " << j;
    });
    korvel::run_on_fresh_thread([&] {
        solid_host s(name, one);
        ASSERT_GE(s.id, 0);
        s.h.send_message(s.id, 0, "strike -1");
        narrow = s.render(2000);
    });
    ASSERT_GT(peak(narrow), 0.0f);
    EXPECT_EQ(wide, narrow);
}

// What a solid class's registration must record: its names, inlets and signal outlets with their
// assist texts (as a bare instance declares them), and the bound (inlet, selector) pairs.
inline registration solid_registration(std::vector<std::string> names, std::vector<xlet_row> inlets,
                                       const std::vector<std::string>& outlets, std::vector<method_row> methods) {
    std::vector<xlet_row> signal_outlets;
    for (const std::string& assist : outlets) signal_outlets.push_back({xlet_kind::signal, assist});
    return {std::move(names), true, std::nullopt, std::move(inlets), std::move(signal_outlets), std::move(methods)};
}

// The inlets of a point-mass hammer against a modal bell; the interactor's list differs by class.
inline std::vector<xlet_row> mass_bell_inlets(const std::string& interactor) {
    return {{xlet_kind::signal, "signal: external force on striker"},
            {xlet_kind::signal, "signal: external force on struck object"},
            {xlet_kind::signal, "signal: additional offset between objects"},
            {xlet_kind::float_number, "float: initial striker velocity"},
            {xlet_kind::list, interactor},
            {xlet_kind::list, "list[3]: modal_obj base factors"},
            {xlet_kind::list, "list[n_modes]: modal_obj modes frequencies"},
            {xlet_kind::list, "list[n_modes]: modal_obj modes decay times"},
            {xlet_kind::list, "list[1 + n_modes]: modal_obj: pickup #, modes weight factors"}};
}

inline std::vector<method_row> mass_bell_methods() {
    return {{0, "strike"},   {0, "nteract_strikr"}, {0, "actmodes2"}, {0, "base2"}, {0, "mode_freqs2"},
            {0, "mode_ts2"}, {0, "mode_contribs2"}, {3, "float"},     {4, "list"},  {5, "list"},
            {6, "list"},     {7, "list"},           {8, "list"}};
}

// Creates an instance with the n-th allocation failing, for n = 1, 2, ... until a creation
// succeeds: every refused creation must post no completion line, and where the runtime heap can
// be made to fail, each of the failure texts (one per part the class obtains) must be seen.
inline void expect_refused_without_each_part(const std::string& name, const std::string& args,
                                             const std::vector<std::string>& failure_texts) {
    korvel::host h;
    ASSERT_TRUE(h.load(name));
    std::vector<long> seen(failure_texts.size(), 0);
    long n = 1;
    for (;; ++n) {
        console_take();
        const int id = h.create(name, args, n);
        const std::vector<std::string> texts = console_texts();
        if (id >= 0) break;
        EXPECT_EQ(count_of(texts, name + ": External initialization completed."), 0) << "allocation " << n;
        for (size_t t = 0; t < failure_texts.size(); ++t) seen[t] += count_of(texts, failure_texts[t]);
        ASSERT_LT(n, 10000);
    }
    EXPECT_GT(n, 1);
    if (heap_failure_covers_runtime_heap()) {
        for (size_t t = 0; t < failure_texts.size(); ++t) EXPECT_GT(seen[t], 0) << failure_texts[t];
    }
}

}  // namespace korvel::test

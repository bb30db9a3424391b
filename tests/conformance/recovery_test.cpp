// Every signal class after each of its messages with a huge or a subnormal value: finite output, and sounding again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iostream>
#include <string>
#include <vector>

#include "checks.h"
#include "child.h"
#include "host/console.h"
#include "messages.h"
#include "rig.h"
#include "traits.h"

namespace korvel::conformance {
namespace {

const std::vector<plugin>& plugins() {
    static const std::vector<plugin> found = find_plugins(KORVEL_PLUGIN_DIR);
    return found;
}

struct extreme {
    const char* name;
    double value;
};

// The far ends of the single-precision range and a value below its normal range.
constexpr extreme extremes[] = {{"plus_1e38", 1e38}, {"minus_1e38", -1e38}, {"subnormal", 1e-40}};

struct recovery_case {
    plugin p;
    extreme e;
};

void PrintTo(const recovery_case& rc, std::ostream* out) { *out << rc.p.name << " " << rc.e.name; }

// Every message of the class: all its number atoms at the value, then the ordinary atoms with
// one number position at the value.
std::vector<message> extreme_messages(const std::vector<method_shape>& shapes, const class_traits& traits,
                                      double value) {
    std::vector<message> all;
    for (const method_shape& m : shapes) {
        const std::vector<t_atom> ordinary = ordinary_atoms(m, traits);
        if (ordinary.empty()) continue;
        std::vector<t_atom> every = ordinary;
        for (t_atom& a : every)
            if (a.a_type != A_SYM) a = f_atom(value);
        all.push_back({m.inlet, m.selector, every});
        for (std::size_t k = 0; k < ordinary.size(); ++k) {
            if (ordinary[k].a_type == A_SYM) continue;
            std::vector<t_atom> one = ordinary;
            one[k] = f_atom(value);
            all.push_back({m.inlet, m.selector, one});
        }
    }
    return all;
}

struct run_result {
    long non_finite = 0;
    float last_second_peak = 0;
};

// The documented instance excited for a quarter second, the messages (one block after each),
// a tenth of a second with them in force, then ordinary values for every message twice, the
// excitation and one second of ordinary input.
bool run_sequence(korvel::host& h, const class_traits& traits, const std::vector<method_shape>& shapes,
                  const std::vector<message>& messages, const std::string& name, run_result* result) {
    const int id = h.create(name, traits.documented);
    if (id < 0) {
        std::cout << "FINDING: documented creation list refused" << std::endl;
        return false;
    }
    const long second = static_cast<long>(h.sample_rate()) / 64;
    for (const std::string& m : traits.excite) h.send_message(id, 0, m);
    bool ok = true;
    {
        rig r({h.object(id)}, 64, korvel::buffer_mode::separate);
        r.record(true);
        ok = r.run_blocks(second / 4);
        for (const message& m : messages) {
            h.send(id, m.inlet, m.selector, m.atoms);
            ok = r.run_block() && ok;
        }
        ok = r.run_blocks(second / 10) && ok;
        console_take();
        for (int pass = 0; pass < 2; ++pass)
            for (const method_shape& m : shapes)
                if (m.max_atoms() > 0) h.send(id, m.inlet, m.selector, ordinary_atoms(m, traits));
        for (const std::string& m : traits.excite) h.send_message(id, 0, m);
        console_take();
        ok = r.run_blocks(second) && ok;
        if (!ok) std::cout << "FINDING: " << r.fault() << std::endl;
        result->non_finite = r.non_finite();
        for (int j = 0; j < object_signal_outlet_count(h.object(id)); ++j) {
            const std::vector<float>& o = r.output(0, j);
            for (std::size_t i = o.size() - static_cast<std::size_t>(second * 64); i < o.size(); ++i)
                if (std::isfinite(o[i])) result->last_second_peak = std::max(result->last_second_peak, std::fabs(o[i]));
        }
    }
    h.free(id);
    console_take();
    return ok;
}

bool recovers(const recovery_case& rc) {
    korvel::host h;
    h.add_plugin_dir(rc.p.dir);
    h.set_audio(44100.0f, 64);
    std::string why;
    korvel::class_description d;
    if (!h.load(rc.p.name, &why) || !h.describe(rc.p.name, d, &why)) {
        std::cout << "FINDING: " << why << std::endl;
        return false;
    }
    const class_traits traits = traits_for(rc.p.name);
    const std::vector<method_shape> shapes = shapes_of(d);
    run_result reference;
    run_result extreme;
    if (!run_sequence(h, traits, shapes, {}, rc.p.name, &reference)) return false;
    if (!run_sequence(h, traits, shapes, extreme_messages(shapes, traits, rc.e.value), rc.p.name, &extreme))
        return false;
    std::cout << "peak of the last second " << extreme.last_second_peak << ", of an untouched instance "
              << reference.last_second_peak << std::endl;
    bool ok = true;
    if (extreme.non_finite > 0) {
        std::cout << "FINDING: " << extreme.non_finite << " output samples not finite" << std::endl;
        ok = false;
    }
    if (reference.last_second_peak > 0 && !(extreme.last_second_peak >= reference.last_second_peak * 1e-3f)) {
        std::cout << "FINDING: silent after ordinary values returned" << std::endl;
        ok = false;
    }
    return ok;
}

std::vector<recovery_case> cases() {
    std::vector<recovery_case> all;
    for (const plugin& p : plugins())
        for (const extreme& e : extremes) all.push_back({p, e});
    return all;
}

class every_signal_class : public ::testing::TestWithParam<recovery_case> {};

TEST_P(every_signal_class, recovers_from_extreme_values) {
    const recovery_case& rc = GetParam();
    {
        korvel::host h;
        h.add_plugin_dir(rc.p.dir);
        korvel::class_description d;
        if (!h.describe(rc.p.name, d) || !d.signal) GTEST_SKIP() << rc.p.name << " has no signal routine";
    }
    const child_outcome r = run_in_child([&] { return recovers(rc); }, 300.0);
    EXPECT_EQ(r.result, child_outcome::kind::passed)
        << rc.p.name << " " << rc.e.name << " " << describe(r.result) << ":\n"
        << r.output;
}

INSTANTIATE_TEST_SUITE_P(plugins, every_signal_class, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<recovery_case>& info) {
                             std::string n;
                             for (char ch : info.param.p.name)
                                 n += ch == '~' ? std::string("_tilde") : std::string(1, ch);
                             return n + "_" + info.param.e.name;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(every_signal_class);

// Parameters at the far end of the float range that stay within a documented bound: fizzle~'s
// amplitude scale is held at 100 (100 bubbles x 100 / 3000), and a mesh's boundary filters are
// made passive, so the tube gives out no more than a fully reflecting one fed the same input.
struct bounded_case {
    const char* name;
    const char* creation;
    std::vector<std::string> setup;  // messages as a patch writes them, inlet first
    std::vector<std::string> extreme;
    float bound;
};

// The instance set up, fed ordinary input for two seconds: its peak.
float peak_of(const bounded_case& bc, const std::vector<std::string>& messages) {
    korvel::host h;
    h.add_plugin_dir(KORVEL_PLUGIN_DIR);
    h.set_audio(44100.0f, 64);
    const int id = h.create(bc.name, bc.creation);
    if (id < 0) return NAN;
    for (const std::string& m : messages) {
        const std::size_t space = m.find(' ');
        h.send_message(id, std::stoi(m.substr(0, space)), m.substr(space + 1));
    }
    float peak = 0;
    {
        rig r({h.object(id)}, 64, korvel::buffer_mode::separate);
        r.record(true);
        r.run_blocks(2 * 44100 / 64);
        if (r.non_finite() > 0) return NAN;
        for (float x : r.output(0, 0)) peak = std::max(peak, std::fabs(x));
    }
    h.free(id);
    console_take();
    return peak;
}

TEST(HugeParameters, StayWithinTheirDocumentedBounds) {
    const std::vector<std::string> tube = {"2 0.5", "3 1.2 0.15", "4 0.2 0.9", "5 1.1"};
    const bounded_case cases[] = {
        {"fizzle~", "", {"7 3000", "0 bang"}, {"5 1e38"}, 100.0f * 100.0f / 3000.0f},
        {"fizzle~", "", {"7 3000", "0 bang"}, {"5 -1e38"}, 100.0f * 100.0f / 3000.0f},
        {"grid_still~", "1", tube, {"6 1e38 1e38 1e38", "7 1e38 -1e38 1e38"}, 0.0f},
        {"grid_still~", "1", tube, {"6 1e38 0 -1e38", "7 -1e38 1e38 0.5"}, 0.0f},
        {"grid_still~", "1", tube, {"6 1e38 0 0", "7 -1e38 0 0"}, 0.0f},
        {"grid_still~", "1", tube, {"6 0.9 0 -1e38", "7 0.9 -1e38 0"}, 0.0f},
    };
    for (const bounded_case& bc : cases) {
        std::vector<std::string> messages = bc.setup;
        messages.insert(messages.end(), bc.extreme.begin(), bc.extreme.end());
        const float peak = peak_of(bc, messages);
        float bound = bc.bound;
        if (bound == 0.0f) {
            std::vector<std::string> reflecting = bc.setup;
            reflecting.insert(reflecting.end(), {"6 1 0 0", "7 1 0 0"});
            bound = peak_of(bc, reflecting) * 1.5f;
            EXPECT_GT(bound, 0.0f) << bc.name;
        }
        EXPECT_LE(peak, bound) << bc.name << " " << bc.extreme.front();
    }
}

}  // namespace
}  // namespace korvel::conformance

// Speed of the friction, modal-striker and linear-impact objects beside their bare model steps.
//
// Each case plays one stroke from rest: the bow drawn at 0.1 m/s (steadily: the bow's slow mode
// hardly decays), or a striker pressed onto its object by a constant force. The object case
// renders the stroke in blocks of 64 samples through the signal routine of an instance made by
// the headless host; the reference case builds the same models with the same parameters
// directly and steps them with the same per-sample step in a plain loop, writing the same
// readouts. Every stroke runs on a fresh thread, so the resonators' dither and the friction
// noise draw the same random numbers in both cases: the two follow the same state trajectory,
// sample for sample, and so the friction solve takes the same Newton steps in both. The first
// blocks of a stroke (the bow catching the string, the striker settling) are not timed. After
// the run each pair's output traces are compared and the outcome printed.
//
// The timed part is measured in the CPU time of the stroke's thread and reported as manual time.
// Counters: rtf (seconds of audio per second of CPU), per_sample, and the allocations inside the
// signal routine (always 0).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "bench_report.h"
#include "flext.h"
#include "friction_transcription.h"
#include "headless/headless.h"
#include "host/console.h"
#include "host/memory.h"
#include "modal_contact_steps.h"

namespace {

constexpr float rate = 44100.0f;
constexpr int block = 64;
constexpr int untimed_blocks = 70;  // about 0.1 s
constexpr int timed_blocks = 175;   // about 0.25 s

// --- Parameters, shared by the creation arguments and the bare models ------------------------

// Mode 0 carries the exciting object (or is the bell's lowest); the rest at 150 + 250 i Hz.
float mode_freq(int i, float first) { return i == 0 ? first : 150.0f + 250.0f * static_cast<float>(i); }
float mode_decay(int i, float first) { return i == 0 ? first : 1.5f / (1.0f + 0.1f * static_cast<float>(i)); }

struct modal_params {
    float first_freq;
    float first_decay;
    float weight0;
    float weight;
};

const modal_params bow{0.05f, 1000.0f, 0.001f, 0.001f};
const modal_params rubbed{440.0f, 1.5f, 100.0f, 100.0f};
const modal_params string_striker{0.5f, 1.5f, 100.0f, 5.0f};
const modal_params one_mode_striker{0.5f, 10.0f, 100.0f, 100.0f};
const modal_params bell{150.0f, 1.5f, 1.0f, 1.0f};

// Nine significant digits give back the very float.
std::string number(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g ", static_cast<double>(value));
    return text;
}

// A modal body of n modes: base factors 1, the frequencies, decay times and one weight block.
std::string body(int n, const modal_params& p) {
    std::string a = "1 1 1 ";
    for (int i = 0; i < n; ++i) a += number(mode_freq(i, p.first_freq));
    for (int i = 0; i < n; ++i) a += number(mode_decay(i, p.first_decay));
    a += "0 ";
    for (int i = 0; i < n; ++i) a += number(i == 0 ? p.weight0 : p.weight);
    return a;
}

std::string head(int n) { return std::to_string(n) + " 1 0 "; }

const std::string friction = "10000 1 0.4 0.3 0.5 0.7 0.1 2 0 ";
const std::string string_block = "0.2 0.5 500 0.005 1";

modal_obj* make_modal(int n, const modal_params& p) {
    modal_obj* m = modal_obj_new(n, 1);
    for (int i = 0; i < n; ++i) {
        modal_obj_set_freq(m, i, mode_freq(i, p.first_freq));
        modal_obj_set_decay(m, i, mode_decay(i, p.first_decay));
        modal_obj_set_weight(m, i, 0, i == 0 ? p.weight0 : p.weight);
    }
    modal_obj_set_base(m, 1.0f, 1.0f, 1.0f);
    modal_obj_update_coeffs(m, rate);
    return m;
}

waveguide_obj* make_string() {
    waveguide_obj* wg = waveguide_obj_new(rate);
    waveguide_obj_set_length(wg, 0.5f);
    waveguide_obj_set_tension(wg, 500.0f);
    waveguide_obj_set_mass(wg, 0.005f);
    waveguide_obj_update_coeffs(wg);
    waveguide_obj_set_contact_pos(wg, 0.2f);
    return wg;
}

// --- One stroke -----------------------------------------------------------------------------

// FNV-1a over the bits of the outlet samples.
struct trace {
    std::uint64_t hash = 1469598103934665603ull;
    void add(const std::vector<std::vector<t_sample>>& outs) {
        for (const auto& o : outs)
            for (t_sample x : o) {
                std::uint32_t bits;
                std::memcpy(&bits, &x, sizeof bits);
                hash = (hash ^ bits) * 1099511628211ull;
            }
    }
};

// CPU time of the calling thread: other work on the machine does not count.
double thread_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

struct stroke_result {
    double seconds = 0.0;
    std::uint64_t trace = 0;
    long allocations = 0;
};

// Renders one stroke on a fresh thread through render(out), which fills one block of every
// outlet; times the middle part. The untimed blocks and the last block enter the trace.
template <class Render>
stroke_result play_stroke(int outlets, Render render) {
    stroke_result r;
    korvel::run_on_fresh_thread([&] {
        std::vector<std::vector<t_sample>> outs(static_cast<size_t>(outlets), std::vector<t_sample>(block));
        std::vector<t_sample*> out;
        for (auto& o : outs) out.push_back(o.data());
        trace t;
        heap_perform_reset();
        heap_perform_enter();
        for (int k = 0; k < untimed_blocks; ++k) {
            render(out.data());
            t.add(outs);
        }
        const double start = thread_seconds();
        for (int k = 0; k < timed_blocks; ++k) {
            render(out.data());
            benchmark::DoNotOptimize(out.data());
        }
        const double stop = thread_seconds();
        render(out.data());
        t.add(outs);
        heap_perform_exit();
        r.seconds = stop - start;
        r.trace = t.hash;
        r.allocations = heap_perform_allocations() + heap_perform_host_allocations();
    });
    return r;
}

// The trace of every case, object and reference, by class and mode count; a case whose strokes
// differ among themselves is marked as such.
struct trace_record {
    std::uint64_t trace = 0;
    bool repeatable = true;
};
std::map<std::string, trace_record> traces[3];  // 0 object, 1 reference, 2 today's two-pass steps

void run_strokes(benchmark::State& state, const std::string& key, int kind, int outlets,
                 stroke_result (*make_and_play)(int modes, int outlets, void* context), void* context) {
    const int modes = static_cast<int>(state.range(0));
    long allocations = 0;
    bool first = true;
    trace_record record;
    for (auto _ : state) {
        const stroke_result r = make_and_play(modes, outlets, context);
        state.SetIterationTime(r.seconds);
        allocations += r.allocations;
        if (first)
            record.trace = r.trace;
        else if (r.trace != record.trace)
            record.repeatable = false;
        first = false;
    }
    traces[kind][key + "/" + std::to_string(modes)] = record;
    korvel::bench::report(state, timed_blocks * block, rate, allocations);
}

// --- Object cases ---------------------------------------------------------------------------

struct object_case {
    const char* name;
    std::string (*args)(int modes);
    const char* place;
    float press;  // constant force on inlet 0
    int outlets;  // object1's pickup (none for a point mass), then object2's pickup or string
};

const object_case cases[] = {
    {"rub_bell_strand~", [](int n) { return friction + head(n) + body(n, bow) + string_block; }, "start_bowing 0.1",
     0.0f, 2},
    {"rub_bell_bell~", [](int n) { return friction + head(1) + head(n) + body(1, bow) + body(n, rubbed); },
     "start_rubbing 0.1", 0.0f, 2},
    {"hit_bell_strand~", [](int n) { return "100000 1.5 0.05 " + head(n) + body(n, string_striker) + string_block; },
     "strike -0.1", -1.0f, 2},
    {"hit_bell_bell~",
     [](int n) { return "100000 1.5 0.05 " + head(1) + head(n) + body(1, one_mode_striker) + body(n, bell); },
     "strike -0.1", -1.0f, 2},
    {"tap_bell_bell~",
     [](int n) { return "100000 5 " + head(1) + head(n) + body(1, one_mode_striker) + body(n, bell); }, "strike -0.1",
     -1.0f, 2},
    {"tap_mass_bell~", [](int n) { return "100000 5 0.01 " + head(n) + body(n, bell); }, "strike -0.1", -0.01f, 1},
};

korvel::host* shared_host = nullptr;

stroke_result play_object(int modes, int outlets, void* context) {
    const object_case& c = *static_cast<const object_case*>(context);
    const int id = shared_host->create(c.name, c.args(modes));
    if (id < 0) return {};
    shared_host->send_message(id, 0, c.place);
    console_take();
    auto* hdr = reinterpret_cast<flext_hdr*>(shared_host->object(id));
    auto* object = static_cast<flext_dsp_single*>(hdr->data);
    std::vector<t_sample> press(block, c.press);
    std::vector<t_sample> zero(block, 0.0f);
    t_sample* const in[] = {press.data(), zero.data(), zero.data()};
    const stroke_result r = play_stroke(outlets, [&](t_sample* const* out) { object->m_signal(block, in, out); });
    shared_host->free(id);
    console_take();
    return r;
}

void signal_routine(benchmark::State& state, const object_case& c) {
    const int modes = static_cast<int>(state.range(0));
    korvel::host h;
    h.set_audio(rate, block);
    shared_host = &h;
    const int probe = h.create(c.name, c.args(modes));
    if (probe < 0) {
        state.SkipWithError("the object could not be created");
        return;
    }
    h.free(probe);
    run_strokes(state, c.name, 0, c.outlets, &play_object, const_cast<object_case*>(&c));
    shared_host = nullptr;
}

// --- Bare model steps -----------------------------------------------------------------------
// The object takes its placement velocity and its inlet samples in single precision; the bare
// steps get the same values widened.

void free_object(modal_obj* m) { modal_obj_free(m); }
void free_object(waveguide_obj* wg) { waveguide_obj_free(wg); }
void free_object(inertial_obj* p) { inertial_obj_free(p); }

// The readouts the object writes: object1's pickup 0 when it is modal, then object2's pickup 0
// (displacement) or the string's velocity.
template <class S>
void write_readouts(S& s, t_sample* const* out, int i) {
    int outlet = 0;
    if constexpr (std::is_same_v<std::remove_pointer_t<decltype(s.object1)>, modal_obj>)
        out[outlet++][i] = static_cast<t_sample>(modal_obj_displacement(s.object1, 0));
    if constexpr (std::is_same_v<std::remove_pointer_t<decltype(s.object2)>, modal_obj>)
        out[outlet][i] = static_cast<t_sample>(modal_obj_displacement(s.object2, 0));
    else
        out[outlet][i] = static_cast<t_sample>(waveguide_obj_velocity(s.object2));
}

template <class S, class Step>
stroke_result play_reference(S& s, int outlets, Step step) {
    const stroke_result r = play_stroke(outlets, [&](t_sample* const* out) {
        for (int i = 0; i < block; ++i) {
            step(s);
            write_readouts(s, out, i);
        }
    });
    free_object(s.object1);
    free_object(s.object2);
    console_take();
    return r;
}

template <class O2>
O2* make_object2(int modes, const modal_params& p) {
    if constexpr (std::is_same_v<O2, waveguide_obj>)
        return make_string();
    else
        return make_modal(modes, p);
}

// The bow drawn across object2, each sample through the given step.
template <class O2, class Step>
stroke_result play_bow(int modes, int outlets, Step step) {
    constexpr bool string2 = std::is_same_v<O2, waveguide_obj>;
    korvel::solid::interaction_state<modal_obj, O2, frictionor> s;
    s.object1 = make_modal(string2 ? modes : 1, bow);
    s.object2 = make_object2<O2>(modes, rubbed);
    frictionor_set(&s.interactor, 10000, 1, 0.4f, 0.3f, 0.5f, 0.7f, 0.1f, 2, 0);
    frictionor_update_coeffs(&s.interactor, korvel::solid::response_matrix(s.object1),
                             korvel::solid::response_matrix(s.object2), rate);
    modal_obj_set_state(s.object1, 0, 0.0, static_cast<double>(0.1f), 0.0);
    return play_reference(s, outlets, step);
}

template <class O2>
stroke_result play_friction(int modes, int outlets, void*) {
    return play_bow<O2>(modes, outlets, [](auto& st) { korvel::solid::modal_friction_sample(st, 0.0, 0.0); });
}

template <class O2, class I>
stroke_result play_striker(int modes, int outlets, void*) {
    constexpr bool string2 = std::is_same_v<O2, waveguide_obj>;
    korvel::solid::interaction_state<modal_obj, O2, I> s;
    s.object1 = string2 ? make_modal(modes, string_striker) : make_modal(1, one_mode_striker);
    s.object2 = make_object2<O2>(modes, bell);
    if constexpr (std::is_same_v<I, impactor>) {
        impactor_set(&s.interactor, 100000, 1.5f, 0.05f);
        impactor_update_coeffs(&s.interactor, korvel::solid::response_matrix(s.object1),
                               korvel::solid::response_matrix(s.object2));
    } else {
        linpactor_set(&s.interactor, 100000, 5);
        linpactor_update_coeffs(&s.interactor, korvel::solid::response_matrix(s.object1),
                                korvel::solid::response_matrix(s.object2));
    }
    modal_obj_set_state(s.object1, 0, 0.0, static_cast<double>(-0.1f), 0.0);
    return play_reference(s, outlets, [](auto& st) { korvel::solid::modal_striker_sample(st, "", -1.0, 0.0, 0.0); });
}

stroke_result play_point_mass(int modes, int outlets, void*) {
    korvel::solid::interaction_state<inertial_obj, modal_obj, linpactor> s;
    s.object1 = inertial_obj_new();
    s.object2 = make_modal(modes, bell);
    inertial_obj_set_mass(s.object1, 0.01f);
    inertial_obj_update_coeffs(s.object1, rate);
    linpactor_set(&s.interactor, 100000, 5);
    linpactor_update_coeffs(&s.interactor, korvel::solid::response_matrix(s.object1),
                            korvel::solid::response_matrix(s.object2));
    inertial_obj_set_state(s.object1, 0.0, static_cast<double>(-0.1f), 0.0);
    return play_reference(s, outlets, [](auto& st) {
        korvel::solid::point_mass_striker_sample(st, "", static_cast<double>(-0.01f), 0.0, 0.0);
    });
}

// Today's bowing step, kept as the yardstick of the fused loop: the two passes per sample of
// modal_obj_correct and the friction solve with every term written out.
template <class State>
void two_pass_friction_sample(State& s) {
    modal_obj_predict(s.object1);
    korvel::solid::predict(s.object2);
    const double v2 = korvel::solid::velocity(s.object2);
    const double v1 = modal_obj_velocity(s.object1, 0);
    korvel::solid::force_pair f{};
    korvel::test::transcribed_friction_force(&s.interactor, v1, v2, &f.f1, &f.f2);
    modal_obj_add_force(s.object1, 0, f.f1);
    korvel::solid::add_force(s.object2, f.f2);
    modal_obj_add_force(s.object1, 0, 0.0);
    korvel::solid::add_force(s.object2, 0.0);
    modal_obj_correct(s.object1);
    if constexpr (std::is_same_v<std::remove_pointer_t<decltype(s.object2)>, modal_obj>)
        modal_obj_correct(s.object2);
    else
        korvel::solid::correct(s.object2);
}

template <class O2>
stroke_result play_friction_two_pass(int modes, int outlets, void*) {
    return play_bow<O2>(modes, outlets, [](auto& st) { two_pass_friction_sample(st); });
}

struct reference_case {
    const char* name;
    stroke_result (*play)(int modes, int outlets, void* context);
    int outlets;
};

const reference_case references[] = {
    {"rub_bell_strand~", &play_friction<waveguide_obj>, 2},
    {"rub_bell_bell~", &play_friction<modal_obj>, 2},
    {"hit_bell_strand~", &play_striker<waveguide_obj, impactor>, 2},
    {"hit_bell_bell~", &play_striker<modal_obj, impactor>, 2},
    {"tap_bell_bell~", &play_striker<modal_obj, linpactor>, 2},
    {"tap_mass_bell~", &play_point_mass, 1},
};

void model_steps(benchmark::State& state, const reference_case& c) {
    run_strokes(state, c.name, 1, c.outlets, c.play, nullptr);
}

const reference_case todays_steps[] = {
    {"rub_bell_strand~", &play_friction_two_pass<waveguide_obj>, 2},
    {"rub_bell_bell~", &play_friction_two_pass<modal_obj>, 2},
};

void two_pass_steps(benchmark::State& state, const reference_case& c) {
    run_strokes(state, c.name, 2, c.outlets, c.play, nullptr);
}

// Every case of one kind at 1, 16 and 64 modes, timed by the stroke's own clock.
template <class Case, size_t N, class Run>
void register_kind(const Case (&kind_cases)[N], const char* kind, Run run) {
    for (const Case& c : kind_cases)
        benchmark::RegisterBenchmark((std::string(c.name) + " " + kind).c_str(),
                                     [&c, run](benchmark::State& st) { run(st, c); })
            ->Arg(1)
            ->Arg(16)
            ->Arg(64)
            ->UseManualTime();
}

void register_all() {
    register_kind(cases, "signal routine", &signal_routine);
    register_kind(references, "model steps", &model_steps);
    register_kind(todays_steps, "two-pass steps", &two_pass_steps);
}

// One line per case measured both ways: whether the object and the bare steps rendered the
// same samples, so their times compare like for like.
void print_trace_comparison() {
    for (const auto& [key, object] : traces[0]) {
        const auto today = traces[2].find(key);
        if (today != traces[2].end())
            std::printf("%-22s %s\n", key.c_str(),
                        object.trace == today->second.trace ? "object and two-pass steps rendered the same samples"
                                                            : "object and two-pass steps rendered DIFFERENT samples");
        const auto reference = traces[1].find(key);
        if (reference == traces[1].end()) continue;
        const bool same = object.trace == reference->second.trace;
        std::printf("%-22s %s%s\n", key.c_str(),
                    same ? "object and model steps rendered the same samples"
                         : "object and model steps rendered DIFFERENT samples",
                    object.repeatable && reference->second.repeatable ? "" : " (strokes not repeatable)");
    }
}

}  // namespace

int main(int argc, char** argv) {
    register_all();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    print_trace_comparison();
    return 0;
}

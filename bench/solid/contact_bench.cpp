// Speed of the friction, modal-striker and linear-impact objects beside their bare model steps.
//
// Each object case renders blocks of 64 samples through the signal routine of an instance made
// by the headless host, in steady contact: the bow drawn at 0.1 m/s, a striker pressed onto its
// object by a constant force. Each reference case runs the same models' steps and the same
// interactor solve in a plain loop on models built directly. Counters: rtf (seconds of audio per
// second of CPU), per_sample, and the allocations inside the signal routine (always 0).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "flext.h"
#include "host/headless.h"
#include "host/memory.h"
#include "modal_contact_steps.h"

namespace {

constexpr float rate = 44100.0f;
constexpr int block = 64;

const std::string friction = "10000 1 0.4 0.3 0.5 0.7 0.1 2 0 ";

// Mode 0 carries the exciting object (or is the bell's lowest); the rest at 150 + 250 i Hz.
float mode_freq(int i, float first) { return i == 0 ? first : 150.0f + 250.0f * static_cast<float>(i); }
float mode_decay(int i) { return 1.5f / (1.0f + 0.1f * static_cast<float>(i)); }

// A modal body of n modes: base factors 1, the frequencies, decay times and one weight block.
std::string body(int n, float first, float weight0, float weight) {
    std::string a = "1 1 1 ";
    for (int i = 0; i < n; ++i) a += std::to_string(mode_freq(i, first)) + " ";
    for (int i = 0; i < n; ++i) a += std::to_string(mode_decay(i)) + " ";
    a += "0 ";
    for (int i = 0; i < n; ++i) a += std::to_string(i == 0 ? weight0 : weight) + " ";
    return a;
}

std::string head(int n) { return std::to_string(n) + " 1 0 "; }

const std::string one_mode_bow = "1 1 1 0.05 1000 0 0.001 ";
const std::string one_mode_striker = "1 1 1 0.5 10 0 100 ";
const std::string string_block = "0.2 0.5 500 0.005 1";

struct object_case {
    const char* name;
    std::string (*args)(int modes);
    const char* place;
    float press;  // constant force on inlet 0
};

const object_case cases[] = {
    {"rub_bell_strand~", [](int n) { return friction + head(n) + body(n, 0.05f, 0.001f, 0.001f) + string_block; },
     "start_bowing 0.1", 0.0f},
    {"rub_bell_bell~", [](int n) { return friction + head(1) + head(n) + one_mode_bow + body(n, 440.0f, 100.0f, 100.0f); },
     "start_rubbing 0.1", 0.0f},
    {"hit_bell_strand~", [](int n) { return "100000 1.5 0.05 " + head(n) + body(n, 0.5f, 100.0f, 5.0f) + string_block; },
     "strike -0.1", -1.0f},
    {"hit_bell_bell~",
     [](int n) { return "100000 1.5 0.05 " + head(1) + head(n) + one_mode_striker + body(n, 150.0f, 1.0f, 1.0f); },
     "strike -0.1", -1.0f},
    {"tap_bell_bell~", [](int n) { return "100000 5 " + head(1) + head(n) + one_mode_striker + body(n, 150.0f, 1.0f, 1.0f); },
     "strike -0.1", -1.0f},
    {"tap_mass_bell~", [](int n) { return "100000 5 0.01 " + head(n) + body(n, 150.0f, 1.0f, 1.0f); }, "strike -0.1",
     -0.01f},
};

void report(benchmark::State& state, long allocations) {
    const double samples = static_cast<double>(state.iterations()) * block;
    state.counters["rtf"] = benchmark::Counter(samples / rate, benchmark::Counter::kIsRate);
    state.counters["per_sample"] =
        benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocations"] = static_cast<double>(allocations);
}

void signal_routine(benchmark::State& state, const object_case& c) {
    const int modes = static_cast<int>(state.range(0));
    korvel::host h;
    h.set_audio(rate, block);
    const int id = h.create(c.name, c.args(modes));
    if (id < 0) {
        state.SkipWithError("the object could not be created");
        return;
    }
    h.send_message(id, 0, c.place);
    auto* hdr = reinterpret_cast<flext_hdr*>(h.object(id));
    auto* object = static_cast<flext_dsp_single*>(hdr->data);
    std::vector<t_sample> press(block, c.press);
    std::vector<t_sample> zero(block, 0.0f);
    std::vector<std::vector<t_sample>> outs(static_cast<size_t>(object->CntOutSig()), std::vector<t_sample>(block));
    std::vector<t_sample*> out;
    for (auto& o : outs) out.push_back(o.data());
    t_sample* const in[] = {press.data(), zero.data(), zero.data()};
    for (int k = 0; k < 100; ++k) object->m_signal(block, in, out.data());
    heap_perform_reset();
    heap_perform_enter();
    for (auto _ : state) {
        object->m_signal(block, in, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    heap_perform_exit();
    report(state, heap_perform_allocations() + heap_perform_host_allocations());
}

// --- Bare model steps ---------------------------------------------------------------------------

modal_obj* make_modal(int n, float first, float weight0, float weight) {
    modal_obj* m = modal_obj_new(n, 1);
    for (int i = 0; i < n; ++i) {
        modal_obj_set_freq(m, i, mode_freq(i, first));
        modal_obj_set_decay(m, i, mode_decay(i));
        modal_obj_set_weight(m, i, 0, i == 0 ? weight0 : weight);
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

void free_object(modal_obj* m) { modal_obj_free(m); }
void free_object(waveguide_obj* wg) { waveguide_obj_free(wg); }
void free_object(inertial_obj* p) { inertial_obj_free(p); }

// The object's readout of every outlet: one pickup of each modal object, or the string's.
template <class S>
double readouts(S& s) {
    double sum = 0.0;
    if constexpr (std::is_same_v<std::remove_pointer_t<decltype(s.object1)>, modal_obj>)
        sum += modal_obj_displacement(s.object1, 0);
    if constexpr (std::is_same_v<std::remove_pointer_t<decltype(s.object2)>, modal_obj>)
        sum += modal_obj_displacement(s.object2, 0);
    else
        sum += waveguide_obj_velocity(s.object2);
    return sum;
}

template <class S, class Step>
void run_reference(benchmark::State& state, S& s, Step step) {
    double sink = 0.0;
    auto run_block = [&] {
        for (int i = 0; i < block; ++i) {
            step(s);
            sink += readouts(s);
        }
    };
    for (int k = 0; k < 100; ++k) run_block();
    for (auto _ : state) {
        run_block();
        benchmark::DoNotOptimize(sink);
    }
    report(state, 0);
    free_object(s.object1);
    free_object(s.object2);
}

template <class O2>
void friction_reference(benchmark::State& state, O2* object2) {
    solid::interaction_state<modal_obj, O2, frictionor> s;
    const int modes = static_cast<int>(state.range(0));
    const bool string2 = std::is_same_v<O2, waveguide_obj>;
    s.object1 = string2 ? make_modal(modes, 0.05f, 0.001f, 0.001f) : make_modal(1, 0.05f, 0.001f, 0.001f);
    s.object2 = object2;
    frictionor_set(&s.interactor, 10000, 1, 0.4f, 0.3f, 0.5f, 0.7f, 0.1f, 2, 0);
    frictionor_update_coeffs(&s.interactor, solid::response_matrix(s.object1), solid::response_matrix(s.object2), rate);
    modal_obj_set_state(s.object1, 0, 0.0, 0.1, 0.0);
    run_reference(state, s, [](auto& st) { solid::modal_friction_sample(st, 0.0, 0.0); });
}

template <class O2, class I>
void striker_reference(benchmark::State& state, O2* object2, I interactor, bool string2) {
    solid::interaction_state<modal_obj, O2, I> s;
    const int modes = static_cast<int>(state.range(0));
    s.object1 = string2 ? make_modal(modes, 0.5f, 100.0f, 5.0f) : make_modal(1, 0.5f, 100.0f, 100.0f);
    s.object2 = object2;
    s.interactor = interactor;
    if constexpr (std::is_same_v<I, impactor>)
        impactor_update_coeffs(&s.interactor, solid::response_matrix(s.object1), solid::response_matrix(s.object2));
    else
        linpactor_update_coeffs(&s.interactor, solid::response_matrix(s.object1), solid::response_matrix(s.object2));
    modal_obj_set_state(s.object1, 0, 0.0, -0.1, 0.0);
    run_reference(state, s, [](auto& st) { solid::modal_striker_sample(st, "", -1.0, 0.0, 0.0); });
}

impactor make_impactor() {
    impactor imp{};
    impactor_set(&imp, 100000, 1.5f, 0.05f);
    return imp;
}

linpactor make_linpactor() {
    linpactor lin{};
    linpactor_set(&lin, 100000, 5);
    return lin;
}

void rub_bell_strand_steps(benchmark::State& state) { friction_reference(state, make_string()); }
void rub_bell_bell_steps(benchmark::State& state) {
    friction_reference(state, make_modal(static_cast<int>(state.range(0)), 440.0f, 100.0f, 100.0f));
}
void hit_bell_strand_steps(benchmark::State& state) { striker_reference(state, make_string(), make_impactor(), true); }
void hit_bell_bell_steps(benchmark::State& state) {
    striker_reference(state, make_modal(static_cast<int>(state.range(0)), 150.0f, 1.0f, 1.0f), make_impactor(), false);
}
void tap_bell_bell_steps(benchmark::State& state) {
    striker_reference(state, make_modal(static_cast<int>(state.range(0)), 150.0f, 1.0f, 1.0f), make_linpactor(), false);
}
void tap_mass_bell_steps(benchmark::State& state) {
    solid::interaction_state<inertial_obj, modal_obj, linpactor> s;
    s.object1 = inertial_obj_new();
    s.object2 = make_modal(static_cast<int>(state.range(0)), 150.0f, 1.0f, 1.0f);
    inertial_obj_set_mass(s.object1, 0.01f);
    inertial_obj_update_coeffs(s.object1, rate);
    s.interactor = make_linpactor();
    linpactor_update_coeffs(&s.interactor, solid::response_matrix(s.object1), solid::response_matrix(s.object2));
    inertial_obj_set_state(s.object1, 0.0, -0.1, 0.0);
    run_reference(state, s, [](auto& st) { solid::point_mass_striker_sample(st, "", -0.01, 0.0, 0.0); });
}

void register_all() {
    for (const object_case& c : cases) {
        benchmark::RegisterBenchmark((std::string(c.name) + " signal routine").c_str(),
                                     [&c](benchmark::State& st) { signal_routine(st, c); })
            ->Arg(1)
            ->Arg(16)
            ->Arg(64);
    }
    for (const auto& [name, fn] : std::vector<std::pair<const char*, void (*)(benchmark::State&)>>{
             {"rub_bell_strand~ model steps", rub_bell_strand_steps},
             {"rub_bell_bell~ model steps", rub_bell_bell_steps},
             {"hit_bell_strand~ model steps", hit_bell_strand_steps},
             {"hit_bell_bell~ model steps", hit_bell_bell_steps},
             {"tap_bell_bell~ model steps", tap_bell_bell_steps},
             {"tap_mass_bell~ model steps", tap_mass_bell_steps}}) {
        benchmark::RegisterBenchmark(name, fn)->Arg(1)->Arg(16)->Arg(64);
    }
}

}  // namespace

int main(int argc, char** argv) {
    register_all();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

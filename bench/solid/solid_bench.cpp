// Speed of the solid-interaction objects' signal routines beside the bare model steps they make.
//
// Each object case renders blocks of 64 samples through the signal routine of an instance made
// by the headless host; the reference case runs the same models' steps in a plain loop, with
// today's two passes per sample of modal_obj_correct and today's impact solve, which calls the
// power function at every Newton step. The counters are those of bench_report.h.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_report.h"
#include "flext.h"
#include "headless/headless.h"
#include "host/memory.h"
#include "impact_transcription.h"
#include "solid/impactor.h"
#include "solid/inertial_obj.h"
#include "solid/modal_obj.h"

namespace {

constexpr float rate = 44100.0f;
constexpr int block = 64;
// The pressed hammer bounces a while before it rests on the bell; timing starts after that, so
// both cases measure the same steady contact.
constexpr int settle_blocks = 2000;

// Mode i at 150 + 250 i Hz, so 64 modes stay below half the sample rate.
float mode_freq(int i) { return 150.0f + 250.0f * static_cast<float>(i); }
float mode_decay(int i) { return 1.5f / (1.0f + 0.1f * static_cast<float>(i)); }

std::string bell_args(int modes) {
    std::string a = "100000 1.5 0.05 0.01 " + std::to_string(modes) + " 1 1 1 1 1 ";
    for (int i = 0; i < modes; ++i) a += std::to_string(mode_freq(i)) + " ";
    for (int i = 0; i < modes; ++i) a += std::to_string(mode_decay(i)) + " ";
    a += "0 ";
    for (int i = 0; i < modes; ++i) a += "1 ";
    return a;
}

// Two strokes: the hammer pressed on the bell by a constant force, so the impact law is solved
// in every sample, and the bell struck once and left to ring, with the hammer flown off after
// the first blocks.
struct stroke {
    float press;         // constant force on the hammer, in units of its mass
    float strike;        // initial hammer velocity (0: none)
    int untimed_blocks;  // blocks before timing starts
};
const stroke pressed{-1.0f, 0.0f, settle_blocks};
const stroke struck{0.0f, -0.5f, 20};

void hit_mass_bell_signal_routine(benchmark::State& state, const stroke& st) {
    const int modes = static_cast<int>(state.range(0));
    korvel::host h;
    h.set_audio(rate, block);
    const int id = h.create("hit_mass_bell~", bell_args(modes));
    if (id < 0) {
        state.SkipWithError("hit_mass_bell~ could not be created");
        return;
    }
    auto* hdr = reinterpret_cast<flext_hdr*>(h.object(id));
    auto* object = static_cast<flext_dsp_single*>(hdr->data);

    if (st.strike != 0.0f) h.send_message(id, 0, "strike " + std::to_string(st.strike));
    std::vector<t_sample> press(block, st.press);
    std::vector<t_sample> zero(block, 0.0f);
    std::vector<t_sample> out(block, 0.0f);
    t_sample* const in[] = {press.data(), zero.data(), zero.data()};
    t_sample* const outs[] = {out.data()};
    for (int k = 0; k < st.untimed_blocks; ++k) object->m_signal(block, in, outs);

    heap_perform_reset();
    heap_perform_enter();
    for (auto _ : state) {
        object->m_signal(block, in, outs);
        benchmark::DoNotOptimize(out.data());
    }
    heap_perform_exit();
    korvel::bench::report(state, block, rate, heap_perform_allocations() + heap_perform_host_allocations());
}

// The bare steps of one sample: the point mass, the modal step (predict, one force input,
// correct, one readout) and the transcribed impact solve, on models set up like the object's.
void model_steps_reference(benchmark::State& state, const stroke& st) {
    const int modes = static_cast<int>(state.range(0));
    inertial_obj* hammer = inertial_obj_new();
    modal_obj* bell = modal_obj_new(modes, 1);
    impactor contact{};
    inertial_obj_set_mass(hammer, 0.01f);
    inertial_obj_update_coeffs(hammer, rate);
    impactor_set(&contact, 100000.0f, 1.5f, 0.05f);
    for (int i = 0; i < modes; ++i) {
        modal_obj_set_freq(bell, i, mode_freq(i));
        modal_obj_set_decay(bell, i, mode_decay(i));
        modal_obj_set_weight(bell, i, 0, 1.0f);
    }
    modal_obj_set_base(bell, 1.0f, 1.0f, 1.0f);
    modal_obj_update_coeffs(bell, rate);
    impactor_update_coeffs(&contact, inertial_obj_contact_matrix(hammer), modal_obj_pick_matrix(bell, 0));

    std::vector<float> out(block, 0.0f);
    auto run_block = [&] {
        for (int i = 0; i < block; ++i) {
            inertial_obj_predict(hammer);
            modal_obj_predict(bell);
            const double x1 = inertial_obj_displacement(hammer);
            const double v1 = inertial_obj_velocity(hammer);
            const double x2 = modal_obj_displacement(bell, 0);
            const double v2 = modal_obj_velocity(bell, 0);
            double f1 = 0.0;
            double f2 = 0.0;
            korvel::test::transcribed_impact_force(&contact, x1, x2, v1, v2, &f1, &f2);
            inertial_obj_apply_force(hammer, static_cast<double>(st.press) * 0.01 + f1);
            modal_obj_add_force(bell, 0, f2);
            modal_obj_correct(bell);
            out[i] = static_cast<float>(modal_obj_velocity(bell, 0));
        }
    };
    inertial_obj_set_state(hammer, 0.0, static_cast<double>(st.strike), 0.0);
    for (int k = 0; k < st.untimed_blocks; ++k) run_block();
    for (auto _ : state) {
        run_block();
        benchmark::DoNotOptimize(out.data());
    }
    korvel::bench::report(state, block, rate, 0);
    modal_obj_free(bell);
    inertial_obj_free(hammer);
}

BENCHMARK_CAPTURE(hit_mass_bell_signal_routine, pressed, pressed)->Arg(1)->Arg(16)->Arg(64)->Arg(256);
BENCHMARK_CAPTURE(model_steps_reference, pressed, pressed)->Arg(1)->Arg(16)->Arg(64)->Arg(256);
BENCHMARK_CAPTURE(hit_mass_bell_signal_routine, struck, struck)->Arg(1)->Arg(16)->Arg(64)->Arg(256);
BENCHMARK_CAPTURE(model_steps_reference, struck, struck)->Arg(1)->Arg(16)->Arg(64)->Arg(256);

}  // namespace

BENCHMARK_MAIN();

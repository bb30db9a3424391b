// Sample steps of the core: the modal step beside its plain transcription, the string, and each
// interactor's force solve.
#include <benchmark/benchmark.h>

#include <x86intrin.h>

#include <cstdint>
#include <vector>

#include "core/random15.h"
#include "modal_transcription.h"
#include "solid/frictionor.h"
#include "solid/impactor.h"
#include "solid/linpactor.h"
#include "solid/modal_obj.h"
#include "solid/waveguide_obj.h"

using korvel::test::transcribed_add_force;
using korvel::test::transcribed_correct;
using korvel::test::transcribed_displacement;
using korvel::test::transcribed_load;
using korvel::test::transcribed_modal;
using korvel::test::transcribed_predict;

namespace {

// Benchmarks that each time one audio sample per loop iteration: modal and string steps run
// predict, add force, correct and readout, while the interactors solve one contact force. Objects
// are built, given parameters and have their coefficients updated before the timed loop, and are
// freed after it. The stepping loops feed each readout back as the next force, and the friction
// and impact loops sweep an input instead. Iteration counts become inverted rates, so the counters
// show time per sample or per mode and sample.
constexpr float fs = 44100;

modal_obj* make_bank(int n_modes) {
    modal_obj* obj = modal_obj_new(n_modes, 2);
    for (int i = 0; i < n_modes; ++i) {
        modal_obj_set_freq(obj, i, 60.0f * (i + 1));
        modal_obj_set_decay(obj, i, 1.0f / (1 + 0.1f * i));
        modal_obj_set_weight(obj, i, 0, 1.0f / (1 + i));
        modal_obj_set_weight(obj, i, 1, 0.5f);
    }
    modal_obj_set_base(obj, 1, 1, 1);
    // Every mode within the band, so both sides step all of them.
    modal_obj_update_coeffs(obj, 4 * fs);
    modal_obj_set_state(obj, 0, 0.1, 0, 0);
    return obj;
}

// The transcription of that bank: its parameters and coefficients, its own state at rest.
transcribed_modal make_transcribed_bank(int n_modes) {
    modal_obj* obj = make_bank(n_modes);
    transcribed_modal t;
    transcribed_load(t, obj, false);
    modal_obj_free(obj);
    return t;
}

// One sample: predict, one force input, correct, one readout.
void modal_step(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    modal_obj* obj = make_bank(n);
    double force = 1e-3;
    for (auto _ : state) {
        modal_obj_predict(obj);
        modal_obj_add_force(obj, 0, force);
        modal_obj_correct(obj);
        benchmark::DoNotOptimize(force = -1e-3 * modal_obj_displacement(obj, 0));
    }
    state.counters["ns_per_mode_sample"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    modal_obj_free(obj);
}

void modal_step_transcribed(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    transcribed_modal t = make_transcribed_bank(n);
    double force = 1e-3;
    for (auto _ : state) {
        transcribed_predict(t);
        transcribed_add_force(t, 0, force);
        transcribed_correct(t);
        benchmark::DoNotOptimize(force = -1e-3 * transcribed_displacement(t));
    }
    state.counters["ns_per_mode_sample"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(modal_step)->Arg(1)->Arg(8)->Arg(64)->Arg(256);
BENCHMARK(modal_step_transcribed)->Arg(1)->Arg(8)->Arg(64)->Arg(256);

// Time stamp counter ticks per sample beside the time: the counter runs at a fixed rate, so it
// reads as cycles of that rate.
struct tick_count {
    std::uint64_t start = __rdtsc();
    void report(benchmark::State& state, int n) const {
        const double ticks = static_cast<double>(__rdtsc() - start) / static_cast<double>(state.iterations());
        state.counters["tsc_cycles_per_sample"] = ticks;
        state.counters["ns_per_mode_sample"] = benchmark::Counter(
            static_cast<double>(state.iterations()) * n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
};

// The sample of a resonator as a contact object steps it: predict, both readouts at the contact,
// the contact force and an external force, the closing half, one readout for the outlet.
template <void (*Correct)(modal_obj*)>
void contact_step(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    modal_obj* obj = make_bank(n);
    double force = 1e-3;
    const tick_count ticks;
    for (auto _ : state) {
        modal_obj_predict(obj);
        const double x = modal_obj_displacement(obj, 0);
        const double v = modal_obj_velocity(obj, 0);
        modal_obj_add_force(obj, 0, -1e-3 * x - 1e-6 * v);
        modal_obj_add_force(obj, 0, force);
        Correct(obj);
        benchmark::DoNotOptimize(force = 1e-3 * modal_obj_displacement(obj, 0));
    }
    ticks.report(state, n);
    modal_obj_free(obj);
}

// Today's two passes per sample (open-loop half with its readouts, then forces and closing
// half), and the fused loop's one.
void contact_step_two_passes(benchmark::State& state) { contact_step<&modal_obj_correct>(state); }
void contact_step_fused(benchmark::State& state) { contact_step<&modal_obj_correct_ahead>(state); }

// The same sample in the transcription, pass by pass.
void contact_step_transcribed(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    transcribed_modal t = make_transcribed_bank(n);
    double force = 1e-3;
    const tick_count ticks;
    for (auto _ : state) {
        transcribed_predict(t);
        const double x = transcribed_displacement(t);
        const double v = transcribed_velocity(t);
        transcribed_add_force(t, 0, -1e-3 * x - 1e-6 * v);
        transcribed_add_force(t, 0, force);
        transcribed_correct(t);
        benchmark::DoNotOptimize(force = 1e-3 * transcribed_displacement(t));
    }
    ticks.report(state, n);
}

// The fused arithmetic written plainly: one loop over arrays of all-on modes that adds the two
// forces, closes the sample, sums it, and works out and sums the next open-loop half.
struct plain_bank {
    std::vector<double> c1, c2, c3, c4, c5, c6, x, v, f, xa, va;
    std::vector<float> w;
};

void contact_step_plain_pass(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    modal_obj* obj = make_bank(n);
    plain_bank b;
    for (auto* a : {&b.c1, &b.c2, &b.c3, &b.c4, &b.c5, &b.c6, &b.x, &b.v, &b.f, &b.xa, &b.va}) a->assign(n, 0.0);
    b.w.assign(n, 0.0f);
    for (int i = 0; i < n; ++i) {
        b.c1[i] = obj->c1[i], b.c2[i] = obj->c2[i], b.c3[i] = obj->c3[i];
        b.c4[i] = obj->c4[i], b.c5[i] = obj->c5[i], b.c6[i] = obj->c6[i];
        b.w[i] = modal_obj_weight(obj, i, 0);
    }
    b.xa[0] = 0.1;
    const double gain = obj->gain_factor;
    modal_obj_free(obj);
    double ax = 0.1, av = 0.0, force = 1e-3;
    const tick_count ticks;
    for (auto _ : state) {
        const int r = korvel::random15::draw();
        const double d = (2 * (r % 2) - 1) * 1e-10;
        const double f0 = -1e-3 * ax - 1e-6 * av, f1 = force;
        double sx = 0.0, sv = 0.0;
        ax = 0.0, av = 0.0;
        for (int i = 0; i < n; ++i) {
            const double wg = static_cast<double>(b.w[i]) * gain;
            const double f = (d + wg * f0) + wg * f1;
            const double x = b.xa[i] + b.c5[i] * f, v = b.va[i] + b.c6[i] * f;
            b.x[i] = x, b.v[i] = v, b.f[i] = f;
            const double x1 = b.c1[i] * x + b.c2[i] * v + b.c5[i] * f;
            const double v1 = b.c3[i] * x + b.c4[i] * v + b.c6[i] * f;
            b.xa[i] = x1, b.va[i] = v1;
            sx = sx + x, sv = sv + v, ax = ax + x1, av = av + v1;
        }
        benchmark::DoNotOptimize(sv);
        benchmark::DoNotOptimize(force = 1e-3 * sx);
    }
    ticks.report(state, n);
}

BENCHMARK(contact_step_two_passes)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(64)->Arg(256);
BENCHMARK(contact_step_fused)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(64)->Arg(256);
BENCHMARK(contact_step_transcribed)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(64)->Arg(256);
BENCHMARK(contact_step_plain_pass)->Arg(64)->Arg(256);

void per_sample(benchmark::State& state) {
    state.counters["ns_per_sample"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void string_step(benchmark::State& state) {
    waveguide_obj* wg = waveguide_obj_new(fs);
    waveguide_obj_update_coeffs(wg);
    double force = 0.1;
    for (auto _ : state) {
        waveguide_obj_predict(wg);
        waveguide_obj_add_force(wg, force);
        waveguide_obj_correct(wg);
        benchmark::DoNotOptimize(force = -0.01 * waveguide_obj_velocity(wg));
    }
    per_sample(state);
    waveguide_obj_free(wg);
}
BENCHMARK(string_step);

matrix* response(double dx, double dv) {
    matrix* m = matrix_new(2, 1);
    m->row[0][0] = dx;
    m->row[1][0] = dv;
    return m;
}

// The friction solve while sliding, from a bristle state carried on from sample to sample.
void friction_solve(benchmark::State& state) {
    frictionor fr{};
    matrix* A = response(1e-7, 0.01);
    matrix* B = response(2e-7, 0.02);
    frictionor_set(&fr, 1000, 0.1f, 0.4f, 0.3f, 0.5f, 0.7f, 0.1f, 2.0f, 0.1f);
    frictionor_update_coeffs(&fr, A, B, fs);
    int n = 0;
    for (auto _ : state) {
        double F1, F2;
        const double slide = 0.05 * ((n++ & 255) - 128) / 128.0;
        frictionor_force(&fr, 0, slide, &F1, &F2);
        benchmark::DoNotOptimize(F1);
    }
    per_sample(state);
    matrix_free(A);
    matrix_free(B);
}
BENCHMARK(friction_solve);

void impact_solve(benchmark::State& state) {
    impactor imp{};
    matrix* A = response(1e-7, 0.01);
    matrix* B = response(3e-7, 0.002);
    impactor_set(&imp, 3e8f, 1.5f, 2.0f);
    impactor_update_coeffs(&imp, A, B);
    int n = 0;
    for (auto _ : state) {
        double F1, F2;
        const double depth = 1e-5 * (n++ & 63);
        impactor_force(&imp, 0, depth, 0, 0.2, &F1, &F2);
        benchmark::DoNotOptimize(F1);
    }
    per_sample(state);
    matrix_free(A);
    matrix_free(B);
}
BENCHMARK(impact_solve);

void linear_impact_force(benchmark::State& state) {
    linpactor lin{};
    matrix* A = response(1e-7, 0.01);
    linpactor_set(&lin, 1e5f, 3);
    linpactor_update_coeffs(&lin, A, A);
    double x = 1e-4;
    for (auto _ : state) {
        double F1, F2;
        linpactor_force(&lin, 0, x, 0, 0.1, &F1, &F2);
        benchmark::DoNotOptimize(x = 1e-4 + 1e-12 * F1);
    }
    per_sample(state);
    matrix_free(A);
}
BENCHMARK(linear_impact_force);

}  // namespace

// Sample steps of the core: the modal step beside its plain transcription, the string, and each
// interactor's force solve.
#include <benchmark/benchmark.h>

#include <vector>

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
    modal_obj* obj = make_bank(n);
    transcribed_modal t;
    transcribed_load(t, obj, false);
    modal_obj_free(obj);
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

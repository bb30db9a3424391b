// Speed of the liquid models as the three objects run them, beside a plain sine loop.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "headless/headless.h"
#include "host/console.h"
#include "liquid/bubble_population_obj.h"

using korvel::bubble_population_obj;

namespace {

constexpr int rate = 44100;
constexpr int block = 64;

// Reference: one sine per sample, the least any bubble has to do.
void reference_sine(benchmark::State& state) {
    std::vector<float> out(block);
    double phase = 0.0;
    for (auto _ : state) {
        for (int k = 0; k < block; ++k) {
            phase += 0.0856;
            out[k] += static_cast<float>(std::sin(phase));
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["ns_per_sample"] =
        benchmark::Counter(state.iterations() * block, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// fizzle~: the pool holds `bubbles` long-lived bubbles (100 mm ones sound for about five
// seconds), topped up outside the timing, so every block mixes that many sounding bubbles.
void top_up(bubble_population_obj& p, int bubbles, std::vector<float>& out) {
    if (p.in_use() >= bubbles) return;
    p.set_per_block(bubbles - p.in_use());
    p.render(block, out.data());
    p.set_per_block(0.0);
}

void fizzle_population(benchmark::State& state) {
    const int bubbles = static_cast<int>(state.range(0));
    bubble_population_obj p(rate, block, 100);
    p.set_mean_radius(100.0);
    p.set_radius_spread(0.5);
    p.toggle();
    std::vector<float> out(block);
    top_up(p, bubbles, out);
    long renders = 0;
    for (auto _ : state) {
        p.render(block, out.data());
        benchmark::DoNotOptimize(out.data());
        if (++renders % 200 == 0) {
            state.PauseTiming();
            top_up(p, bubbles, out);
            state.ResumeTiming();
        }
    }
    const double samples = static_cast<double>(state.iterations()) * block;
    state.counters["sounding"] = p.in_use();
    state.counters["ns_per_sample"] =
        benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["ns_per_bubble_sample"] =
        benchmark::Counter(samples * bubbles, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Seconds of audio per second of work.
    state.counters["realtime_factor"] = benchmark::Counter(samples / rate, benchmark::Counter::kIsRate);
}

// droplet~ and splash~ as the host runs them: one block per iteration, re-banged so that they
// keep sounding (the bubble, and for splash~ both tables). The recorded output is dropped
// outside the timing.
void object_through_host(benchmark::State& state, const char* name, int bang_every) {
    korvel::host h;
    h.set_audio(rate, block);
    const int id = h.create(name);
    if (id < 0) {
        state.SkipWithError("cannot create the object");
        return;
    }
    console_take();
    long blocks = 0;
    for (auto _ : state) {
        if (blocks++ % bang_every == 0) {
            state.PauseTiming();
            h.send(id, 0, "bang");
            h.clear_outputs();
            console_take();
            state.ResumeTiming();
        }
        h.run(1);
    }
    state.counters["ns_per_sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * block,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void droplet_object(benchmark::State& state) { object_through_host(state, "droplet~", 200); }
// A bang is taken 0.1 s ahead; 600 blocks keep the long table and the bubble going most of the time.
void splash_object(benchmark::State& state) { object_through_host(state, "splash~", 600); }

}  // namespace

BENCHMARK(reference_sine);
BENCHMARK(fizzle_population)->Arg(1)->Arg(8)->Arg(64)->Arg(100);
BENCHMARK(droplet_object);
BENCHMARK(splash_object);

BENCHMARK_MAIN();

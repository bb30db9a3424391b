// Speed of the liquid models as the three objects run them, beside a plain sine loop.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bubble_obj.h"
#include "bubble_population_obj.h"
#include "splash_player_obj.h"

using korvel::bubble_obj;
using korvel::bubble_population_obj;
using korvel::splash_player_obj;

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
    state.counters["ns_per_sample"] = benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["ns_per_bubble_sample"] =
        benchmark::Counter(samples * bubbles, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Seconds of audio per second of work.
    state.counters["realtime_factor"] = benchmark::Counter(samples / rate, benchmark::Counter::kIsRate);
}

// droplet~: one sounding bubble rendered into a cleared block.
void droplet_bubble(benchmark::State& state) {
    bubble_obj b(rate, 100.0f, 0.5f);
    std::vector<float> out(block);
    long renders = 0;
    for (auto _ : state) {
        if (renders++ % 20000 == 0) b.start();
        for (int k = 0; k < block; ++k) out[k] = 0.0f;
        b.render(block, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["ns_per_sample"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * block, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// splash~: both tables playing and the bubble sounding, mixed as the object mixes them.
void splash_mix(benchmark::State& state) {
    bubble_obj b(rate, 10.0f, 0.4f);
    splash_player_obj player;
    std::vector<float> out(block), scratch(block);
    long renders = 0;
    for (auto _ : state) {
        if (renders++ % 500 == 0) {
            player.start1();
            player.start2();
            b.start();
        }
        for (int k = 0; k < block; ++k) out[k] = 0.0f;
        player.render(block, 0.5f, 0.5f, scratch.data());
        for (int k = 0; k < block; ++k) out[k] = static_cast<float>(static_cast<double>(out[k]) + scratch[k]);
        for (int k = 0; k < block; ++k) scratch[k] = 0.0f;
        b.render(block, scratch.data());
        for (int k = 0; k < block; ++k) out[k] = static_cast<float>(out[k] + static_cast<double>(scratch[k]) * 0.5f);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["ns_per_sample"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * block, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(reference_sine);
BENCHMARK(fizzle_population)->Arg(1)->Arg(8)->Arg(64)->Arg(100);
BENCHMARK(droplet_bubble);
BENCHMARK(splash_mix);

BENCHMARK_MAIN();

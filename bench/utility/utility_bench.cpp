// Speed of the signal utilities as the host runs them, beside a brute scan of the ball's window.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "headless/headless.h"
#include "host/console.h"

namespace {

constexpr float rate = 44100.0f;
constexpr int block = 64;
constexpr int feed_blocks = 1024;  // the fed signal repeats after this many blocks

std::vector<float> profile(std::size_t n) {
    std::mt19937 gen(17);
    std::uniform_real_distribution<float> noise(-0.002f, 0.002f);
    std::vector<float> x(n);
    for (std::size_t k = 0; k < n; ++k) x[k] = static_cast<float>(0.5 * std::sin(0.01 * k)) + noise(gen);
    return x;
}

void set_ns_per_sample(benchmark::State& state) {
    state.counters["ns_per_sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * block,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One block per iteration; the feed restarts (outside the timing) before it runs out.
void through_host(benchmark::State& state, const char* name, const std::string& args,
                  const std::vector<std::vector<float>>& inputs) {
    korvel::host h;
    h.set_audio(rate, block);
    const int id = h.create(name, args);
    if (id < 0) {
        state.SkipWithError("cannot create the object");
        return;
    }
    for (std::size_t i = 0; i < inputs.size(); ++i) h.set_signal(id, static_cast<int>(i), inputs[i]);
    console_take();
    long blocks = 0;
    for (auto _ : state) {
        if (++blocks % feed_blocks == 0) {
            state.PauseTiming();
            h.stop();
            h.start();
            console_take();
            state.ResumeTiming();
        }
        h.run(1);
    }
    set_ns_per_sample(state);
}

// The ball's window spans `window` samples each side: radius = window sample steps.
constexpr float step = 0.001f;  // signal units per sample

void ring_peak_object(benchmark::State& state) {
    const int window = static_cast<int>(state.range(0));
    const std::size_t n = static_cast<std::size_t>(feed_blocks) * block;
    through_host(state, "ring_peak~", std::to_string(4 * window + 64),
                 {profile(n), std::vector<float>(n, window * step), std::vector<float>(n, step * rate)});
}

// Reference: the brute maximum over the same window for every sample.
void brute_window_scan(benchmark::State& state) {
    const int window = static_cast<int>(state.range(0));
    const std::vector<float> x = profile(static_cast<std::size_t>(feed_blocks) * block + 2 * window);
    const double radius = window * step;
    std::vector<float> out(block);
    std::size_t at = 0;
    for (auto _ : state) {
        for (int k = 0; k < block; ++k, ++at) {
            if (at + 2 * window >= x.size()) at = 0;
            double best = -HUGE_VAL;
            for (int q = -window; q <= window; ++q) {
                const double d = q * step;
                best = std::max(best, x[at + window + q] + std::sqrt(radius * radius - d * d));
            }
            out[k] = static_cast<float>(best);
        }
        benchmark::DoNotOptimize(out.data());
    }
    set_ns_per_sample(state);
}

void soft_clamp_object(benchmark::State& state) {
    std::vector<float> x = profile(static_cast<std::size_t>(feed_blocks) * block);
    for (float& v : x) v = std::fabs(v) + 0.01f;
    through_host(state, "soft_clamp~", "10.0", {x});
}

void fade_peak_object(benchmark::State& state) {
    through_host(state, "fade_peak~", "0.5", {profile(static_cast<std::size_t>(feed_blocks) * block)});
}

// Reference: the host feeding one inlet of a silent ring_peak~ (no buffer), its cost per block.
void silent_ring_peak_object(benchmark::State& state) {
    through_host(state, "ring_peak~", "2", {profile(static_cast<std::size_t>(feed_blocks) * block)});
}

}  // namespace

BENCHMARK(silent_ring_peak_object);
BENCHMARK(soft_clamp_object);
BENCHMARK(fade_peak_object);
BENCHMARK(ring_peak_object)->Arg(8)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(brute_window_scan)->Arg(8)->Arg(64)->Arg(256)->Arg(1024);

BENCHMARK_MAIN();

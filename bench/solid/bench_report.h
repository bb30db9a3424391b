// Counters of the solid-object benchmarks: real-time factor, time per sample, allocations.
#pragma once

#include <benchmark/benchmark.h>

namespace korvel::bench {

// rtf: seconds of audio per second of CPU. per_sample: an inverted rate, so the time per sample
// printed with its SI prefix. allocations: those made inside the signal routine (always 0).
inline void report(benchmark::State& state, int samples_per_iteration, float sample_rate, long allocations) {
    const double samples = static_cast<double>(state.iterations()) * samples_per_iteration;
    state.counters["rtf"] = benchmark::Counter(samples / sample_rate, benchmark::Counter::kIsRate);
    state.counters["per_sample"] =
        benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocations"] = static_cast<double>(allocations);
}

}  // namespace korvel::bench

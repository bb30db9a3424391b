// Cost per block of the objects whose state decays towards zero, fed silence beside fed signal.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "headless/headless.h"
#include "host/console.h"

namespace {

constexpr float rate = 44100.0f;
constexpr int block = 64;
constexpr int instances = 16;
constexpr long settle_blocks = 30 * 44100 / 64;  // silence long enough for any state to sink

struct object_setup {
    const char* name;
    const char* args;
    std::vector<std::string> messages;  // inlet, then the message as a patch writes it
};

const std::vector<std::string> tube = {"2 0.5", "3 1.2 0.15", "4 0.2 0.9", "5 1.1", "6 0.93 0 0", "7 0.9 0 0"};

object_setup setup_of(int which) {
    switch (which) {
    case 0:
        return {"soft_clamp~", "2.0", {}};
    case 1:
        return {"grid_still~", "1", tube};
    case 2:
        return {"grid_moving~", "", {"1 0.5", "2 1.2 0.15", "3 0.2 0.9", "4 1.1", "5 0.93 0 0", "6 0.9 0 0"}};
    default:
        return {"hit_mass_bell~", "200000 1.5 0.05 0.02 3 1 1 1 1 200 440 660 1310 1.6 1.2 0.9 0 1 0.8 0.6", {}};
    }
}

// A signal that keeps every state busy: a slow sine with a click every 0.1 s.
std::vector<float> busy_signal() {
    std::vector<float> x(44100);
    for (std::size_t k = 0; k < x.size(); ++k)
        x[k] = static_cast<float>(0.3 * std::sin(0.013 * k) + (k % 4410 < 8 ? 0.5 : 0.0));
    return x;
}

// `instances` copies of one object, all inlets fed; a second of signal first, then for the
// silent case settle_blocks of silence before timing, so the states have decayed.
void fed(benchmark::State& state, bool silent) {
    const object_setup o = setup_of(static_cast<int>(state.range(0)));
    state.SetLabel(o.name);
    korvel::host h;
    h.set_audio(rate, block);
    std::vector<int> ids;
    for (int k = 0; k < instances; ++k) {
        const int id = h.create(o.name, o.args);
        if (id < 0) {
            state.SkipWithError("cannot create the object");
            return;
        }
        for (const std::string& m : o.messages) {
            const std::size_t space = m.find(' ');
            h.send_message(id, std::stoi(m.substr(0, space)), m.substr(space + 1));
        }
        ids.push_back(id);
    }
    const std::vector<float> busy = busy_signal();
    for (int id : ids) h.set_signal(id, 0, busy);
    h.run(static_cast<int>(busy.size() / block));
    for (int id : ids) h.set_signal_constant(id, 0, 0.0f);
    if (silent) {
        h.stop();
        h.run(static_cast<int>(settle_blocks));
    } else {
        for (int id : ids) h.set_signal(id, 0, busy);
    }
    // Both cases time blocks from a fresh start, with the recorded outputs cleared as often.
    h.stop();
    h.start();
    console_take();
    long blocks = 0;
    for (auto _ : state) {
        if (++blocks % static_cast<long>(busy.size() / block) == 0) {
            state.PauseTiming();
            h.stop();
            if (!silent)
                for (int id : ids) h.set_signal(id, 0, busy);
            h.start();
            console_take();
            state.ResumeTiming();
        }
        h.run(1);
    }
    console_take();
    state.counters["ns_per_block"] = benchmark::Counter(static_cast<double>(state.iterations()) * instances,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void fed_signal(benchmark::State& state) { fed(state, false); }
void fed_silence(benchmark::State& state) { fed(state, true); }

}  // namespace

BENCHMARK(fed_signal)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(fed_silence)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

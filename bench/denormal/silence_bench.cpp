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

struct object_setup {
    const char* name;
    const char* args;
    std::vector<std::string> messages;  // inlet, then the message as a patch writes it
    int inlet;                          // the signal inlet fed
};

const std::vector<std::string> tube = {"2 0.5", "3 1.2 0.15", "4 0.2 0.9", "5 1.1", "6 0.93 0 0", "7 0.9 0 0"};

object_setup setup_of(int which) {
    switch (which) {
    case 0:
        return {"soft_clamp~", "2.0", {}, 0};
    case 1:
        return {"grid_still~", "1", tube, 0};
    case 2:
        return {"grid_moving~", "", {"1 0.5", "2 1.2 0.15", "3 0.2 0.9", "4 1.1", "5 0.93 0 0", "6 0.9 0 0"}, 0};
    default:
        // The force on the bell itself: the hammer stays where it was created.
        return {"hit_mass_bell~", "200000 1.5 0.05 0.02 3 1 1 1 1 200 440 660 1310 1.6 1.2 0.9 0 1 0.8 0.6", {}, 1};
    }
}

// A signal that keeps every state busy: a slow sine with a click every 0.1 s.
std::vector<float> busy_signal() {
    std::vector<float> x(44100);
    for (std::size_t k = 0; k < x.size(); ++k)
        x[k] = static_cast<float>(0.3 * std::sin(0.013 * k) + (k % 4410 < 8 ? 0.5 : 0.0));
    return x;
}

enum class feed { signal, silence, constant, subnormal };

// The busy signal scaled into the subnormal range: a state that follows it stays there.
std::vector<float> subnormal_signal() {
    std::vector<float> x = busy_signal();
    for (float& v : x) v *= 1e-39f;
    return x;
}

// `instances` copies of one object: a second of signal, then range(1) milliseconds of silence, of
// a constant 0.5 or of a signal in the subnormal range (the states decaying or settling towards
// it), then timed blocks of the same feed; or, for the signal case, timed blocks of signal.
void fed(benchmark::State& state, feed what) {
    const object_setup o = setup_of(static_cast<int>(state.range(0)));
    const int settle_blocks = static_cast<int>(state.range(1) * static_cast<long>(rate) / 1000 / block);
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
    const std::vector<float> tiny = subnormal_signal();
    auto feed_all = [&] {
        for (int id : ids) {
            if (what == feed::signal)
                h.set_signal(id, o.inlet, busy);
            else if (what == feed::subnormal)
                h.set_signal(id, o.inlet, tiny);
            else
                h.set_signal_constant(id, o.inlet, what == feed::constant ? 0.5f : 0.0f);
        }
    };
    for (int id : ids) h.set_signal(id, o.inlet, busy);
    h.run(static_cast<int>(busy.size() / block));
    h.stop();
    feed_all();
    if (what != feed::signal) {
        h.run(settle_blocks);
        h.stop();
    }
    // Every case times blocks from a fresh start, with the recorded outputs cleared as often.
    h.start();
    console_take();
    long blocks = 0;
    for (auto _ : state) {
        if (++blocks % static_cast<long>(busy.size() / block) == 0) {
            state.PauseTiming();
            h.stop();
            feed_all();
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

void fed_signal(benchmark::State& state) { fed(state, feed::signal); }
void fed_silence(benchmark::State& state) { fed(state, feed::silence); }
void fed_constant(benchmark::State& state) { fed(state, feed::constant); }
void fed_subnormal(benchmark::State& state) { fed(state, feed::subnormal); }

}  // namespace

BENCHMARK(fed_signal)->ArgsProduct({{0, 1, 2, 3}, {0}})->Unit(benchmark::kMicrosecond);
BENCHMARK(fed_silence)->ArgsProduct({{0, 1, 2, 3}, {250, 1000, 4000, 30000}})->Unit(benchmark::kMicrosecond);
BENCHMARK(fed_constant)->ArgsProduct({{1, 2}, {1000, 4000, 30000}})->Unit(benchmark::kMicrosecond);
BENCHMARK(fed_subnormal)->ArgsProduct({{0, 1, 2, 3}, {1000}})->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

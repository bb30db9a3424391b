// Speed of the waveguide mesh's time step by tube size, beside a plain in-place loop over the
// same junctions, and grid_still~'s real-time factor on a full tube.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "headless/headless.h"
#include "host/console.h"
#include "mesh/still_mesh.h"

namespace {

// Tube sizes in junctions.
const int sizes[][2] = {{45, 5}, {100, 20}, {227, 45}, {500, 100}};

// The length in metres that gives this many junctions at the mesh's 22050 Hz.
float metres(int junctions) { return static_cast<float>(junctions / (22050.0 * korvel::SPACING_COEF)); }

void per_junction(benchmark::State& state, double junctions) {
    state.counters["junctions"] = junctions;
    state.counters["ns_per_junction"] = benchmark::Counter(junctions * static_cast<double>(state.iterations()),
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_MeshStep(benchmark::State& state) {
    std::unique_ptr<korvel::still::Mesh> m(new korvel::still::Mesh(1));
    const int* size = sizes[state.range(0)];
    m->setDim(metres(size[0]), metres(size[1]));
    m->setFilterX(0.9f, 0.05f, -0.1f);
    m->setFilterY(0.7f, 0.0f, 0.2f);
    const float source = metres(size[0] / 3);
    m->setPosSources(&source, 1);
    m->setPosList(metres(size[0] / 2));
    std::uint32_t seed = 1;
    for (auto _ : state) {
        seed = seed * 1664525u + 1013904223u;
        const float in = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
        benchmark::DoNotOptimize(m->computeSample(&in));
    }
    per_junction(state, static_cast<double>(m->columns()) * m->rows());
}
BENCHMARK(BM_MeshStep)->DenseRange(0, 3);

// The least a step can cost: each junction's four waves and its value, stored as the mesh stores
// them, read and written once in place, with no neighbour and no wall.
void BM_ReferenceLoop(benchmark::State& state) {
    struct column {
        float port[4][korvel::MESH_MAX_Y];
        float value[korvel::MESH_MAX_Y];
    };
    const int* size = sizes[state.range(0)];
    const int x = size[0];
    const int y = size[1];
    std::vector<column> mesh(korvel::MESH_MAX_X);
    for (column& c : mesh) {
        for (int j = 0; j < korvel::MESH_MAX_Y; ++j) {
            for (int p = 0; p < 4; ++p) c.port[p][j] = 0.1f * static_cast<float>(p + 1);
            c.value[j] = 0.0f;
        }
    }
    for (auto _ : state) {
        for (int i = 0; i < x; ++i) {
            column& c = mesh[i];
            for (int j = 0; j < y; ++j) {
                const float v = 0.5f * (((c.port[0][j] + c.port[1][j]) + c.port[2][j]) + c.port[3][j]);
                c.value[j] = v;
                for (int p = 0; p < 4; ++p) c.port[p][j] = v - c.port[p][j];
            }
        }
        benchmark::DoNotOptimize(mesh.data());
        benchmark::ClobberMemory();
    }
    per_junction(state, static_cast<double>(x) * y);
}
BENCHMARK(BM_ReferenceLoop)->DenseRange(0, 3);

// grid_still~ as the host runs it, one 64-sample block per iteration at 44100 Hz, the mesh at
// half of it (22050 Hz) over 500 x 100 junctions. The recorded output is dropped outside the
// timing.
void BM_GridStillFullTube(benchmark::State& state) {
    constexpr float rate = 44100.0f;
    constexpr int block = 64;
    korvel::host h;
    h.set_audio(rate, block);
    const int id = h.create("grid_still~", "1");
    if (id < 0) {
        state.SkipWithError("cannot create grid_still~");
        return;
    }
    h.send_float(id, 1, 0.5);
    h.send_list(id, 2, std::to_string(metres(500)) + " " + std::to_string(metres(100)));
    h.send_list(id, 3, std::to_string(metres(120)));
    h.send_float(id, 4, metres(380));
    h.send_list(id, 5, "0.9 0.05 -0.1");
    h.send_list(id, 6, "0.7 0.0 0.2");
    std::vector<float> in(44100);
    std::uint32_t seed = 1;
    for (float& v : in) {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
    }
    console_take();
    long blocks = 0;
    for (auto _ : state) {
        if (blocks++ % 600 == 0) {
            state.PauseTiming();
            h.stop();
            h.set_signal(id, 0, in);
            console_take();
            state.ResumeTiming();
        }
        h.run(1);
    }
    // Seconds of audio per second of work.
    state.counters["realtime_factor"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * block / rate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GridStillFullTube);

}  // namespace

BENCHMARK_MAIN();

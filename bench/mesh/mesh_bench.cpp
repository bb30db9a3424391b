// Speed of one mesh time step by tube size, beside a plain pass over the same junctions.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "mesh/still_mesh.h"

namespace {

// Tube sizes in metres at 22050 Hz: 45 x 5, 91 x 23, 227 x 45 and 500 x 100 junctions.
const float sizes[][2] = {{1.0f, 0.1f}, {2.0f, 0.5f}, {5.0f, 1.0f}, {11.0f, 2.2f}};

void BM_MeshStep(benchmark::State& state) {
    std::unique_ptr<korvel::still::Mesh> m(new korvel::still::Mesh(1));
    const float* size = sizes[state.range(0)];
    m->setDim(size[0], size[1]);
    m->setFilterX(0.9f, 0.05f, -0.1f);
    m->setFilterY(0.7f, 0.0f, 0.2f);
    const float in = 0.25f;
    for (auto _ : state) benchmark::DoNotOptimize(m->computeSample(&in));
    const double junctions = static_cast<double>(m->columns()) * m->rows();
    state.counters["junctions"] = junctions;
    state.counters["ns_per_junction"] = benchmark::Counter(junctions * static_cast<double>(state.iterations()),
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MeshStep)->DenseRange(0, 3);

// The least a step can cost: one read and one write of each of the 17 values a junction holds.
void BM_PlainPass(benchmark::State& state) {
    std::unique_ptr<korvel::still::Mesh> m(new korvel::still::Mesh(1));
    const float* size = sizes[state.range(0)];
    m->setDim(size[0], size[1]);
    const std::size_t n = static_cast<std::size_t>(m->columns()) * static_cast<std::size_t>(m->rows()) * 17;
    std::vector<float> a(n, 0.5f), b(n);
    for (auto _ : state) {
        for (std::size_t k = 0; k < n; ++k) b[k] = a[k] * 0.5f;
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    const double junctions = static_cast<double>(m->columns()) * m->rows();
    state.counters["ns_per_junction"] = benchmark::Counter(junctions * static_cast<double>(state.iterations()),
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlainPass)->DenseRange(0, 3);

}  // namespace

BENCHMARK_MAIN();

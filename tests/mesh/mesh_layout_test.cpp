// The in-place mesh layout against the three-pass mesh it replaced: the same outputs to the bit
// with moving sources, changing walls and a tube that changes size under the waves.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "mesh/moving_mesh.h"
#include "mesh/still_mesh.h"
#include "three_pass_mesh.h"

namespace korvel::test {
namespace {

// Metres per junction at the meshes' default 22050 Hz.
const double metres_per_junction = 1.0 / (22050.0 * SPACING_COEF);

struct noise {
    std::uint32_t seed;
    float next() {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
    }
};

std::uint32_t bits(float v) {
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// One run: a tube (in junctions) that takes the next size of the list every `resize` steps,
// walls that change every `refilter` steps, and sources that move every `move` steps.
struct run_case {
    std::vector<std::pair<int, int>> sizes;  // columns, rows
    int steps;
    int resize, refilter, move;
    std::uint32_t seed;
};

const run_case cases[] = {
    {{{45, 5}}, 3000, 0, 257, 13, 1},
    {{{91, 23}}, 3000, 0, 401, 7, 2},
    {{{3, 3}}, 2000, 0, 99, 5, 3},
    {{{2, 9}}, 2000, 0, 99, 5, 4},
    {{{45, 2}}, 2000, 0, 99, 5, 5},
    {{{30, 1}}, 2000, 0, 99, 5, 6},
    {{{1, 7}}, 2000, 0, 99, 5, 7},
    {{{500, 100}}, 1200, 0, 301, 11, 8},
    // Odd and even step counts between changes, growing and shrinking along both axes, down to
    // a tube without interior and back: junctions rejoin with what they held.
    {{{45, 5}, {60, 9}, {20, 9}, {20, 3}, {2, 2}, {70, 11}, {33, 7}, {1, 1}, {45, 5}}, 4000, 333, 211, 9, 9},
    {{{100, 7}, {100, 8}, {99, 8}, {101, 6}, {3, 100}, {500, 3}, {12, 12}}, 3500, 487, 173, 17, 10},
};

// Lengths in metres that give exactly these junction counts at 22050 Hz.
float metres(int junctions) { return static_cast<float>(junctions * metres_per_junction); }

// New wall filters for both meshes alike: lossy and mildly recursive, so that the walls' states
// matter and nothing grows.
template <class Mesh>
void new_walls(noise& r, Mesh& mesh, three_pass_mesh& reference) {
    float fx[3], fy[3];
    fx[0] = 0.5f + 0.45f * r.next();
    fx[1] = 0.2f * r.next();
    fx[2] = 0.3f * r.next();
    fy[0] = -0.5f + 0.45f * r.next();
    fy[1] = 0.2f * r.next();
    fy[2] = 0.3f * r.next();
    mesh.setFilterX(fx[0], fx[1], fx[2]);
    mesh.setFilterY(fy[0], fy[1], fy[2]);
    reference.setFilterX(fx[0], fx[1], fx[2]);
    reference.setFilterY(fy[0], fy[1], fy[2]);
}

// A position anywhere in the tube and a little beyond both ends, in junction units.
float anywhere(noise& r, int columns) { return (r.next() + 0.5f) * static_cast<float>(columns + 2) - 1.0f; }

}  // namespace

TEST(MeshLayout, StaticSourcesMatchTheThreePassMeshBitForBit) {
    constexpr int sources = 3;
    for (const run_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "seed " << c.seed << ", first size " << c.sizes[0].first << " x "
                                        << c.sizes[0].second);
        noise r{c.seed};
        std::unique_ptr<still::Mesh> mesh(new still::Mesh(sources));
        ASSERT_NE(mesh, nullptr);
        three_pass_mesh reference(sources);
        std::size_t size = 0;
        for (int k = 0; k < c.steps; ++k) {
            if (k == 0 || (c.resize > 0 && k % c.resize == 0)) {
                const auto [x, y] = c.sizes[size % c.sizes.size()];
                ++size;
                mesh->setDim(metres(x), metres(y));
                reference.setDim(metres(x), metres(y));
                ASSERT_EQ(mesh->columns(), x);
                ASSERT_EQ(mesh->rows(), y);
            }
            if (k % c.refilter == 0) new_walls(r, *mesh, reference);
            if (k % c.move == 0) {
                float p[sources];
                for (float& v : p) v = static_cast<float>(anywhere(r, mesh->columns()) * metres_per_junction);
                const float listener = static_cast<float>(anywhere(r, mesh->columns()) * metres_per_junction);
                mesh->setPosSources(p, sources);
                reference.setPosSources(p, sources);
                mesh->setPosList(listener);
                reference.setPosList(listener);
            }
            float in[sources];
            for (float& v : in) v = r.next();
            const float want = reference.computeStill(in);
            const float got = mesh->computeSample(in);
            ASSERT_EQ(bits(got), bits(want)) << "step " << k << ": " << got << " against " << want;
        }
    }
}

TEST(MeshLayout, AMovingSourceMatchesTheThreePassMeshBitForBit) {
    for (const run_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "seed " << c.seed << ", first size " << c.sizes[0].first << " x "
                                        << c.sizes[0].second);
        noise r{c.seed};
        std::unique_ptr<moving::Mesh> mesh(new moving::Mesh);
        ASSERT_NE(mesh, nullptr);
        three_pass_mesh reference(0);
        std::size_t size = 0;
        float pos = 0.0f;
        float speed = 0.0f;
        for (int k = 0; k < c.steps; ++k) {
            if (k == 0 || (c.resize > 0 && k % c.resize == 0)) {
                const auto [x, y] = c.sizes[size % c.sizes.size()];
                ++size;
                mesh->setDim(metres(x), metres(y));
                reference.setDim(metres(x), metres(y));
            }
            if (k % c.refilter == 0) new_walls(r, *mesh, reference);
            if (k % c.move == 0) {
                const float column = static_cast<float>(anywhere(r, mesh->columns()) * metres_per_junction);
                mesh->setPosList(column);
                reference.setInputColumn(column);
                speed = r.next();
            }
            // The read point glides along the tube and past its ends.
            pos += speed;
            if (pos > static_cast<float>(mesh->columns() + 1) || pos < -1.0f) speed = -speed;
            const float in = r.next();
            const float want = reference.computeMoving(in, pos);
            const float got = mesh->computeSample(in, pos);
            ASSERT_EQ(bits(got), bits(want)) << "step " << k << ": " << got << " against " << want;
        }
    }
}

}  // namespace korvel::test

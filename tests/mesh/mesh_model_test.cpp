// Tests of the static- and moving-source waveguide meshes against closed forms and a brute replay.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "mesh/moving_mesh.h"
#include "mesh/still_mesh.h"

namespace {

using korvel::MESH_MAX_X;
using korvel::MESH_MAX_Y;
using StillMesh = korvel::still::Mesh;
using MovingMesh = korvel::moving::Mesh;

template <class T, class... A>
std::unique_ptr<T> make(A... a) {
    std::unique_ptr<T> m(new T(a...));
    EXPECT_NE(m, nullptr);
    return m;
}

// A plain replay of one mesh, junction by junction, written from the description of the tube:
// its own storage and loops, so that a wrong bound or port in the mesh shows as a difference.
struct brute_mesh {
    // Port 0 faces the next column, port 3 the previous one, port 1 the next row and port 2 the
    // previous one. The in array holds waves arriving at the junction, out holds waves leaving it,
    // and state is the wall filter's memory per port. Only interior junctions get a value, so it
    // stays 0 on the edges.
    struct junction {
        float in[4] = {0, 0, 0, 0}, out[4] = {0, 0, 0, 0}, state[4] = {0, 0, 0, 0}, value = 0;
    };
    int nx, ny;
    float fx[3], fy[3];
    // Stored column by column: junction (x, y) is at x * ny + y, so with 5 rows (2, 3) is entry
    // 13.
    std::vector<junction> j;
    brute_mesh(int x, int y, const float* filter_x, const float* filter_y)
        : nx(x),
          ny(y),
          fx{filter_x[0], filter_x[1], filter_x[2]},
          fy{filter_y[0], filter_y[1], filter_y[2]},
          j(static_cast<std::size_t>(x * y)) {}
    junction& at(int x, int y) { return j[static_cast<std::size_t>(x * ny + y)]; }
    // First-order recursive filter with one state per port: the output takes the state left by the
    // step before, then the new state is built from this input and this output. With c = {0.8,
    // 0.05, -0.1}, an input of 1 gives 0.8 and leaves 0.05 + 0.08 = 0.13, which is the next output
    // if the next input is 0.
    static void filter(const float* c, junction& q, int port) {
        const float w = q.in[port];
        const float o = c[0] * w + q.state[port];
        q.state[port] = c[1] * w - c[2] * o;
        q.out[port] = o;
    }
    // One step after the inputs were stored.
    void step() {
        // An edge junction works as a reflector: the wave that came from the tube is filtered and
        // sent back through the same port. Column 0 therefore uses port 0 and the last column port
        // 3.
        for (int y = 0; y < ny; ++y) {
            filter(fx, at(0, y), 0);
            filter(fx, at(nx - 1, y), 3);
        }
        for (int x = 0; x < nx; ++x) {
            filter(fy, at(x, 0), 1);
            filter(fy, at(x, ny - 1), 2);
        }
        // With fewer than 3 columns or rows these loops do not run at all, so no value ever leaves
        // 0.
        for (int x = 1; x < nx - 1; ++x)
            for (int y = 1; y < ny - 1; ++y) {
                junction& q = at(x, y);
                // Half the sum of the four arriving waves; what leaves a port is that value less
                // what came in there. A lone 1 gives value 0.5 and sends out -0.5 where it came in
                // and 0.5 on the other three ports, which keeps the energy. The grouping of the
                // sum fixes the rounding order, which matters for an exact comparison.
                q.value = 0.5f * (((q.in[0] + q.in[1]) + q.in[2]) + q.in[3]);
                for (int p = 0; p < 4; ++p) q.out[p] = q.value - q.in[p];
            }
        for (int x = 1; x < nx; ++x)
            for (int y = 1; y < ny - 1; ++y) {
                at(x - 1, y).in[0] = at(x, y).out[3];
                at(x, y).in[3] = at(x - 1, y).out[0];
            }
        // Neither exchange loop touches the corner junctions, so they stay at 0.
        for (int x = 1; x < nx - 1; ++x)
            for (int y = 0; y < ny - 1; ++y) {
                at(x, y).in[1] = at(x, y + 1).out[2];
                at(x, y + 1).in[2] = at(x, y).out[1];
            }
    }
    // Linear interpolation along the middle row: h = 30.6 takes 0.4 of column 30 and 0.6 of column
    // 31. Column c + 1 is read even when its weight is 0, so h must stay below the last column.
    // The sum is formed in double and rounded to float once.
    float read(float h) {
        const float l = std::floor(h);
        const int c = static_cast<int>(l);
        return static_cast<float>((static_cast<double>(l) + 1.0 - h) * at(c, ny / 2).value +
                                  (static_cast<double>(h) - l) * at(c + 1, ny / 2).value);
    }
};

// Source and listener in metres.
std::vector<float> still_impulse(float source, float listener, int steps) {
    auto m = make<StillMesh>(1);
    // All-zero filters make the walls send nothing back, so the response holds only what the
    // junctions scatter among themselves.
    m->setFilterX(0, 0, 0);
    m->setFilterY(0, 0, 0);
    m->setPosSources(&source, 1);
    m->setPosList(listener);
    std::vector<float> out;
    for (int k = 0; k < steps; ++k) {
        const float in = k == 0 ? 1.0f : 0.0f;
        out.push_back(m->computeSample(&in));
    }
    return out;
}

}  // namespace

TEST(Mesh, NewMeshesHaveTheirDefaults) {
    auto s = make<StillMesh>(3);
    EXPECT_EQ(s->columns(), 100);
    EXPECT_EQ(s->rows(), 7);
    EXPECT_EQ(s->rate(), 22050.0f);
    EXPECT_EQ(s->sources(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s->sourcePosition(i), 5.0f);
    EXPECT_EQ(s->listeningPosition(), 5.0f);
    auto m = make<MovingMesh>();
    EXPECT_EQ(m->columns(), 100);
    EXPECT_EQ(m->rows(), 7);
    EXPECT_EQ(m->inputColumn(), 5);
}

TEST(Mesh, DimensionsFollowTheRateInForceWhenSet) {
    struct dim_case {
        // The rate in force is ratio times 44100, so 0.25 means 11025 Hz. A metre is about 45.45
        // junctions at 22050 Hz, which rounds to 45 columns, and 0.1 m is 4.545, which rounds to 5
        // rows.
        float ratio;  // 0: no setSampRate before setDim
        float length, width;
        int columns, rows;
    };
    const dim_case cases[] = {
        {0.0f, 1.0f, 0.1f, 45, 5},
        {0.0f, 2.0f, 0.5f, 91, 23},
        {0.5f, 1.0f, 0.1f, 45, 5},
        {0.25f, 1.0f, 0.1f, 23, 2},
        {1.0f, 1.0f, 0.1f, 91, 9},                     // 90.9 and 9.09 at 44100 Hz
        {0.5f, 1e30f, 1e30f, MESH_MAX_X, MESH_MAX_Y},  // held within the arrays
        {0.5f, -1.0f, 0.0f, 1, 1},
        {0.5f, std::nanf(""), std::numeric_limits<float>::infinity(), 1, MESH_MAX_Y},
    };
    for (const dim_case& c : cases) {
        auto m = make<StillMesh>(1);
        if (c.ratio != 0.0f) m->setSampRate(c.ratio, 44100.0f);
        m->setDim(c.length, c.width);
        EXPECT_EQ(m->columns(), c.columns) << c.ratio << " " << c.length;
        EXPECT_EQ(m->rows(), c.rows) << c.ratio << " " << c.width;
    }
    // A later rate change rescales nothing.
    auto m = make<MovingMesh>();
    // The order matters here: size and input column are turned into junctions with the rate of
    // that moment, so both must be set before the rate changes.
    m->setDim(1.0f, 0.1f);
    m->setPosList(1.0f);
    m->setSampRate(0.25f, 44100.0f);
    EXPECT_EQ(m->columns(), 45);
    EXPECT_EQ(m->rows(), 5);
    EXPECT_EQ(m->inputColumn(), 45);
    m->setPosList(0.11f);
    EXPECT_EQ(m->inputColumn(), 3);  // 2.5 junctions at 11025 Hz, halves away from zero
}

TEST(Mesh, ImpulseResponsesAtTheDefaultSize) {
    struct impulse_case {
        bool moving;
        float position;  // junction units, source and listener alike
        std::vector<float> expected;
    };
    // At 5.25 the still source puts 0.75 into column 5 and 0.25 into column 6, giving values 0.375
    // and 0.125; the listener mixes them to 0.28125 + 0.03125 = 0.3125. The moving mesh feeds
    // column 5 alone, hence 0.75 * 0.5 = 0.375. At 5.0 the two part only at the fifth sample: the
    // still source also writes its zero share over the wave arriving at column 6, which halves
    // -0.125 to -0.0625.
    const impulse_case cases[] = {
        {false, 5.0f, {0.5f, 0.0f, -0.375f, 0.0f, -0.0625f, 0.0f, -0.046875f}},
        {false, 5.25f, {0.3125f, 0.09375f}},
        {true, 5.0f, {0.5f, 0.0f, -0.375f, 0.0f, -0.125f, 0.0f, -0.03125f}},
        {true, 5.25f, {0.375f, 0.0625f}},
    };
    for (const impulse_case& c : cases) {
        std::vector<float> got;
        // The moving mesh takes its read point in junction units with the sample and keeps its
        // input at the default column 5. The still mesh takes metres, so the position is converted
        // for it below.
        if (c.moving) {
            auto m = make<MovingMesh>();
            m->setFilterX(0, 0, 0);
            m->setFilterY(0, 0, 0);
            for (std::size_t k = 0; k < c.expected.size(); ++k)
                got.push_back(m->computeSample(k == 0 ? 1.0f : 0.0f, c.position));
        } else {
            const double metres = c.position / (22050.0 * korvel::SPACING_COEF);
            got = still_impulse(static_cast<float>(metres), static_cast<float>(metres),
                                static_cast<int>(c.expected.size()));
        }
        EXPECT_EQ(got, c.expected) << (c.moving ? "moving" : "still") << " at " << c.position;
    }
}

TEST(Mesh, StepsMatchABruteReplayBitForBit) {
    struct replay_case {
        float length, width;  // metres at 22050 Hz
        float fx[3], fy[3];
        float source, listener;  // junction units
    };
    // Passive boundary filters, which the mesh stores as sent.
    const replay_case cases[] = {
        {1.0f, 0.1f, {0.8f, 0.05f, -0.1f}, {0.7f, 0.0f, 0.2f}, 7.3f, 30.6f},
        {0.3f, 0.35f, {-0.8f, 0.1f, 0.05f}, {0.95f, -0.02f, 0.0f}, 3.5f, 11.0f},
        {0.05f, 0.2f, {1.0f, 0.0f, 0.0f}, {0.2f, 0.2f, -0.5f}, 0.25f, 0.5f},     // 2 columns: no interior
        {11.0f, 2.2f, {0.6f, 0.3f, 0.1f}, {0.6f, 0.3f, 0.1f}, 250.25f, 497.5f},  // the full tube
    };
    std::uint32_t seed = 12345;
    auto noise = [&seed] {
        // The product wraps modulo 2^32. The top 24 bits fit a float exactly, so the samples lie
        // from -0.5 up to but not including 0.5 and are the same on every run.
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
    };
    for (const replay_case& c : cases) {
        auto m = make<StillMesh>(1);
        m->setDim(c.length, c.width);
        m->setFilterX(c.fx[0], c.fx[1], c.fx[2]);
        m->setFilterY(c.fy[0], c.fy[1], c.fy[2]);
        const double per_metre = 22050.0 * korvel::SPACING_COEF;
        const float source_m = static_cast<float>(c.source / per_metre);
        m->setPosSources(&source_m, 1);
        m->setPosList(static_cast<float>(c.listener / per_metre));
        brute_mesh b(m->columns(), m->rows(), c.fx, c.fy);
        // Read back from the mesh rather than taken from the case: going through metres may round
        // the position, and the replay needs the very same fractions to match exactly.
        const float g = m->sourcePosition(0);
        const float h = m->listeningPosition();
        for (int k = 0; k < 300; ++k) {
            const float in = noise();
            const float fl = std::floor(g);
            // The source replaces the wave arriving at port 2 instead of adding to it, in two
            // neighbouring columns of the middle row, and must be stored before step() consumes
            // it. For g = 7.25 column 7 gets 0.75 of the input and column 8 gets 0.25.
            b.at(static_cast<int>(fl), m->rows() / 2).in[2] = (1.0f - (g - fl)) * in;
            b.at(static_cast<int>(fl) + 1, m->rows() / 2).in[2] = (g - fl) * in;
            b.step();
            const float want = b.read(h);
            const float got = m->computeSample(&in);
            ASSERT_EQ(got, want) << c.length << " x " << c.width << " m, step " << k;
        }
    }
}

TEST(Mesh, LaterSourceAtTheSameJunctionReplacesTheEarlier) {
    auto two = make<StillMesh>(2);
    auto one = make<StillMesh>(1);
    for (StillMesh* m : {two.get(), one.get()}) {
        m->setFilterX(0.5f, 0, 0);
        m->setFilterY(0.5f, 0, 0);
    }
    for (int k = 0; k < 50; ++k) {
        // Both sources sit at the default position. The first one is nonzero at each step, so any
        // of it leaking through would set the two meshes apart, while the second is a single
        // impulse.
        const float pair[2] = {1.0f + k, k == 0 ? 1.0f : 0.0f};
        EXPECT_EQ(two->computeSample(pair), one->computeSample(&pair[1])) << k;
    }
}

TEST(Mesh, SmallMeshesAndColumnZero) {
    // Fewer than 3 columns or rows: no interior junction, the output stays 0.
    const float sizes[][2] = {{0.05f, 0.2f}, {1.0f, 0.03f}};  // 2 x 9 and 45 x 1 junctions
    for (const auto& size : sizes) {
        auto m = make<StillMesh>(1);
        m->setDim(size[0], size[1]);
        m->setFilterX(1, 0, 0);
        m->setFilterY(1, 0, 0);
        const float p = 0.0f;
        m->setPosSources(&p, 1);
        m->setPosList(0.0f);
        for (int k = 0; k < 20; ++k) {
            const float in = 1.0f;
            EXPECT_EQ(m->computeSample(&in), 0.0f) << size[0] << " x " << size[1] << " step " << k;
        }
    }
    // Between columns 0 and 1 the listener hears only column 1's share: 0.75 of its value.
    auto at = make<MovingMesh>();
    auto one = make<MovingMesh>();
    for (MovingMesh* m : {at.get(), one.get()}) {
        m->setFilterX(0, 0, 0);
        m->setFilterY(0, 0, 0);
        m->setPosList(1.0f / static_cast<float>(22050.0 * korvel::SPACING_COEF));
    }
    EXPECT_EQ(at->inputColumn(), 1);
    for (int k = 0; k < 10; ++k) {
        const float in = k == 0 ? 1.0f : 0.0f;
        EXPECT_EQ(at->computeSample(in, 0.75f), 0.75f * one->computeSample(in, 1.0f)) << k;
    }
}

// Positions outside the tube, from messages or a shrunk tube, are taken at its nearer end
// instead of reaching outside the arrays.
TEST(Mesh, PositionsOutsideTheTubeAreTakenAtItsEnds) {
    const float inf = std::numeric_limits<float>::infinity();
    struct end_case {
        float wild, clamped;  // junction units
    };
    // The default tube has columns 0 to 99, so 99 is its far end; NaN counts as the near end.
    const end_case cases[] = {{-3.0f, 0.0f},   {std::nanf(""), 0.0f}, {-inf, 0.0f},
                              {150.0f, 99.0f}, {inf, 99.0f},          {99.0f, 99.0f}};
    for (const end_case& c : cases) {
        auto wild = make<MovingMesh>();
        auto tame = make<MovingMesh>();
        for (MovingMesh* m : {wild.get(), tame.get()}) {
            m->setFilterX(0.9f, 0, 0);
            m->setFilterY(0.9f, 0, 0);
        }
        for (int k = 0; k < 400; ++k) {
            const float in = k < 3 ? 1.0f : 0.0f;
            ASSERT_EQ(wild->computeSample(in, c.wild), tame->computeSample(in, c.clamped)) << c.wild << " step " << k;
        }
    }
    // An input column left outside by a smaller tube enters at its last column.
    auto shrunk = make<MovingMesh>();
    auto last = make<MovingMesh>();
    for (MovingMesh* m : {shrunk.get(), last.get()}) {
        m->setFilterX(0.9f, 0, 0);
        m->setFilterY(0.9f, 0, 0);
        m->setDim(0.5f, 0.1f);  // 23 x 5
    }
    // One metre is column 45 at this rate, while the tube now ends at column 22. The input column
    // keeps what was asked for and is limited only when a sample enters.
    shrunk->setPosList(1.0f);                                                      // column 45
    last->setPosList(22.0f / static_cast<float>(22050.0 * korvel::SPACING_COEF));  // column 22
    EXPECT_EQ(last->inputColumn(), 22);
    for (int k = 0; k < 100; ++k) {
        const float in = k == 0 ? 1.0f : 0.0f;
        ASSERT_EQ(shrunk->computeSample(in, 20.5f), last->computeSample(in, 20.5f)) << k;
    }
}

TEST(Mesh, PositionsListsSetOnlyTheSourcesTheyHold) {
    auto m = make<StillMesh>(3);
    // Four positions for three sources: the surplus 9.0 must be dropped. The second call passes a
    // single value, which moves source 0 and leaves source 1 at 0.5 m. Source positions keep their
    // fraction, so 0.25 m is about 11.36 junctions, unlike the rounded input column.
    const float p[4] = {1.0f, 0.5f, 0.25f, 9.0f};
    m->setPosSources(p, 4);
    EXPECT_EQ(m->sourcePosition(2), static_cast<float>(0.25 * 22050.0 * korvel::SPACING_COEF));
    m->setPosSources(p + 3, 1);
    EXPECT_EQ(m->sourcePosition(0), static_cast<float>(9.0 * 22050.0 * korvel::SPACING_COEF));
    EXPECT_EQ(m->sourcePosition(1), static_cast<float>(0.5 * 22050.0 * korvel::SPACING_COEF));
}

TEST(Mesh, ClearingEmptiesTheWholeTube) {
    auto m = make<StillMesh>(1);
    m->setDim(100.0f, 100.0f);  // 500 x 100: the last column and row are in use
    // Walls with gain 1 reflect without loss, so the impulse is still travelling when the tube is
    // cleared.
    m->setFilterX(1.0f, 0, 0);
    m->setFilterY(1.0f, 0, 0);
    // Halfway between columns 498 and 499, so the source also writes to the very last column.
    const float p = static_cast<float>(498.5 / (22050.0 * korvel::SPACING_COEF));
    m->setPosSources(&p, 1);
    m->setPosList(p);
    const float one = 1.0f;
    const float zero = 0.0f;
    m->computeSample(&one);
    for (int k = 0; k < 20; ++k) m->computeSample(&zero);
    m->clearMesh();
    // A leftover wave needs up to 998 steps to run the 500 columns there and back, so 1200 silent
    // steps give it time to pass the listener.
    for (int k = 0; k < 1200; ++k) ASSERT_EQ(m->computeSample(&zero), 0.0f) << k;
}

// Tests of the bubble population: triggering, mixing and the return of bubbles to the pool.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "liquid/bubble_obj.h"
#include "liquid/bubble_population_obj.h"
#include "model_seams.h"
#include "signals.h"

using korvel::bubble_obj;
using korvel::bubble_population_obj;
using korvel::test::all_finite;
using korvel::test::peak;

namespace {

constexpr int rate = 44100;
constexpr int block = 64;

std::vector<float> render_blocks(bubble_population_obj& p, int blocks) {
    std::vector<float> out;
    std::vector<float> buf(block);
    for (int b = 0; b < blocks; ++b) {
        p.render(block, buf.data());
        out.insert(out.end(), buf.begin(), buf.end());
    }
    return out;
}

}  // namespace

TEST(PopulationModel, NewPopulationIsSilentUntilToggled) {
    korvel::test::random_restart();
    bubble_population_obj p(rate, block, 100);
    ASSERT_TRUE(p.created());
    p.set_rate(1000);
    EXPECT_EQ(peak(render_blocks(p, 20)), 0.0f);
    EXPECT_EQ(p.in_use(), 0);
    EXPECT_EQ(p.toggle(), 1);
    EXPECT_GT(peak(render_blocks(p, 20)), 0.0f);
    EXPECT_EQ(p.toggle(), 0);
    EXPECT_EQ(render_blocks(p, 5), std::vector<float>(5 * block, 0.0f));
}

TEST(PopulationModel, PoolNeedsTwoBubbles) {
    for (int n : {-1, 0, 1}) {
        bubble_population_obj p(rate, block, n);
        EXPECT_FALSE(p.created()) << n;
    }
    bubble_population_obj two(rate, block, 2);
    EXPECT_TRUE(two.created());
}

struct density_case {
    const char* name;
    double per_block;
    int blocks;
    int expected_in_use;
};

// Large bubbles (100 mm) sound for seconds, so the count in use is the count triggered.
TEST(PopulationModel, DenseBranchStartsTheWholePartPerBlock) {
    const density_case cases[] = {
        {"exactly one", 1.0, 10, 10},
        {"2.7 is two", 2.7, 10, 20},
        {"1000 per second at 64", 1000.0 / (44100.0 / 64), 10, 10},
        {"beyond the pool", 150.0, 3, 100},
        {"just below one is sparse", 0.999, 1, 1},
    };
    for (const density_case& c : cases) {
        korvel::test::random_restart();
        bubble_population_obj p(rate, block, 100);
        p.set_mean_radius(100.0);
        p.set_per_block(c.per_block);
        p.toggle();
        render_blocks(p, c.blocks);
        EXPECT_EQ(p.in_use(), c.expected_in_use) << c.name;
    }
}

TEST(PopulationModel, SparseBranchStartsAtMostOneBubblePerPeriod) {
    korvel::test::random_restart();
    bubble_population_obj p(rate, block, 100);
    p.set_mean_radius(100.0);
    p.set_rate(10);  // 0.0145 per block: a period ends when 69 blocks reach 1, so it lasts 68
    p.toggle();
    render_blocks(p, 689);  // one second: 11 periods, the last one short
    EXPECT_GE(p.in_use(), 8);
    EXPECT_LE(p.in_use(), 11);
}

TEST(PopulationModel, RateZeroStaysSilent) {
    korvel::test::random_restart();
    bubble_population_obj p(rate, block, 100);
    p.set_rate(0);
    p.toggle();
    EXPECT_EQ(render_blocks(p, 100), std::vector<float>(100 * block, 0.0f));
    p.set_rate(-50);
    EXPECT_EQ(render_blocks(p, 100), std::vector<float>(100 * block, 0.0f));
}

// Zero spreads: the first dense bubble is the mean bubble with an amplitude from the fourth draw
// (the generator's fourth value at state 1 is 26500); the mix scales it by 0.1 / 300.
TEST(PopulationModel, MixIsTheBubbleSumScaledByAThreeThousandth) {
    korvel::test::random_restart();
    bubble_population_obj p(rate, block, 100);
    p.set_per_block(1.0);
    p.set_mean_radius(6.0);
    p.set_mean_slope(0.7);
    p.set_envelope(0.5);
    p.toggle();
    std::vector<float> out(block);
    p.render(block, out.data());

    bubble_obj alone(rate, 1.0f, 0.0f);
    const float amplitude = static_cast<float>(1.0 - 26500 * 0.1 / 32767.0);
    alone.trigger(6.0f, 0.7f, 0.5f, amplitude, 0);
    std::vector<float> expected(block, 0.0f);
    alone.render(block, expected.data());
    for (float& v : expected) v = static_cast<float>(v * 0.1 / 300.0);
    EXPECT_EQ(out, expected);
}

// Each bubble adds at most its amplitude times its (normalised) envelope, so a full pool stays
// below amp_scale / 30.
TEST(PopulationModel, LevelStaysWithinItsBound) {
    korvel::test::random_restart();
    bubble_population_obj p(rate, block, 100);
    p.set_radius_spread(0.5);
    p.set_slope_spread(0.5);
    p.set_per_block(20.0);
    p.toggle();
    const std::vector<float> out = render_blocks(p, 400);
    EXPECT_EQ(p.in_use() > 90, true);
    EXPECT_GT(peak(out), 0.002f);
    EXPECT_LE(peak(out), 1.0f / 30.0f * 1.001f);
}

// Bubbles with NaN-prone parameters stop at once and return to the pool, so the stream comes
// back as soon as the parameters are corrected.
TEST(PopulationModel, PoolRecoversFromParametersWithoutFiniteValues) {
    struct bad_case {
        const char* name;
        void (*spoil)(bubble_population_obj&);
        void (*mend)(bubble_population_obj&);
    };
    const bad_case cases[] = {
        {"negative radius", [](bubble_population_obj& p) { p.set_mean_radius(-5.0); },
         [](bubble_population_obj& p) { p.set_mean_radius(5.0); }},
        {"NaN slope", [](bubble_population_obj& p) { p.set_mean_slope(std::nan("")); },
         [](bubble_population_obj& p) { p.set_mean_slope(0.9); }},
        {"huge envelope", [](bubble_population_obj& p) { p.set_envelope(1.0e7); },
         [](bubble_population_obj& p) { p.set_envelope(0.0); }},
        {"infinite amplitude", [](bubble_population_obj& p) { p.set_amp_scale(INFINITY); },
         [](bubble_population_obj& p) { p.set_amp_scale(1.0); }},
    };
    for (const bad_case& c : cases) {
        korvel::test::random_restart();
        bubble_population_obj p(rate, block, 100);
        p.set_per_block(30.0);
        p.toggle();
        c.spoil(p);
        const std::vector<float> spoiled = render_blocks(p, 50);
        EXPECT_TRUE(all_finite(spoiled)) << c.name;
        EXPECT_EQ(peak(spoiled), 0.0f) << c.name;
        EXPECT_LE(p.in_use(), 60) << c.name;  // returned within a block or two
        c.mend(p);
        const std::vector<float> mended = render_blocks(p, 20);
        EXPECT_TRUE(all_finite(mended)) << c.name;
        EXPECT_GT(peak(mended), 0.0f) << c.name;
    }
}

TEST(PopulationModel, RatesAndCountsSaturate) {
    korvel::test::random_restart();
    bubble_population_obj p(rate, block, 100);
    p.set_per_block(1.0e300);
    p.toggle();
    render_blocks(p, 2);
    EXPECT_EQ(p.in_use(), 100);
    p.set_per_block(std::nan(""));
    const std::vector<float> out = render_blocks(p, 4);
    EXPECT_TRUE(all_finite(out));
}

namespace {

// The runtime generator written out from its definition, so the draws a trigger should take can
// be replayed without the population.
struct generator_replay {
    unsigned state = 1;
    int next() {
        state = state * 214013u + 2531011u;
        return static_cast<int>((state >> 16) & 0x7fff);
    }
};

double signed_draw(int r) { return r * 2.0 / 32767.0 - 1.0; }

struct draw_case {
    const char* name;
    double per_block;
    int bubbles;  // started in the first block
    bool sparse;  // a sparse period draws its chance first and takes no amplitude draw
};

}  // namespace

// With spreads and an amplitude scale, each triggered bubble takes its delay, radius, slope and
// (dense only) amplitude from consecutive draws; the block is those bubbles, rendered alone in
// trigger order into one buffer and scaled by 0.1 / 300.
TEST(PopulationModel, TriggeredBubblesTakeTheirValuesFromConsecutiveDraws) {
    const draw_case cases[] = {
        {"dense, two per block", 2.0, 2, false},
        {"sparse, the first period's chance", 0.5, 1, true},
    };
    for (const draw_case& c : cases) {
        korvel::test::random_restart();
        const double mean_radius = 4.0, radius_spread = 0.3, mean_slope = 0.7, slope_spread = 0.6;
        const double amp_scale = 2.5, envelope = 0.4;
        bubble_population_obj p(rate, block, 100);
        p.set_mean_radius(mean_radius);
        p.set_radius_spread(radius_spread);
        p.set_mean_slope(mean_slope);
        p.set_slope_spread(slope_spread);
        p.set_amp_scale(amp_scale);
        p.set_envelope(envelope);
        p.set_per_block(c.per_block);
        p.toggle();
        std::vector<float> out(block);
        p.render(block, out.data());
        EXPECT_EQ(p.in_use(), c.bubbles) << c.name;

        generator_replay g;
        if (c.sparse) {
            const int chance = g.next();
            ASSERT_LT(chance / 32767.0, c.per_block) << "seed 1 must start a bubble in the first block";
        }
        std::vector<float> expected(block, 0.0f);
        for (int b = 0; b < c.bubbles; ++b) {
            g.next();  // the delay, which a triggered bubble does not wait for
            const float radius = static_cast<float>((1.0 + signed_draw(g.next()) * radius_spread) * mean_radius);
            const float slope = static_cast<float>(static_cast<double>(static_cast<float>(mean_slope)) *
                                                   (1.0 + signed_draw(g.next()) * slope_spread));
            const float amplitude =
                c.sparse ? 1.0f : static_cast<float>(amp_scale - g.next() * (amp_scale * 0.1) / 32767.0);
            bubble_obj alone(rate, 1.0f, 0.0f);
            alone.trigger(radius, slope, static_cast<float>(envelope), amplitude, 0);
            alone.render(block, expected.data());
        }
        for (float& v : expected) v = static_cast<float>(v * 0.1 / 300.0);
        EXPECT_EQ(out, expected) << c.name;
    }
}

// Bubbles that stop in the same block go back one per block: the entry that moves into the place
// of a returned one is looked at only in the next block.
TEST(PopulationModel, BubblesStoppingTogetherReturnOneBlockApart) {
    korvel::test::random_restart();
    bubble_population_obj p(rate, block, 100);
    p.set_per_block(3.0);  // zero spreads: three equal bubbles that stop at the same sample
    p.toggle();
    std::vector<float> buf(block);
    p.render(block, buf.data());
    p.set_per_block(0.0);
    ASSERT_EQ(p.in_use(), 3);
    int blocks = 1;
    while (p.in_use() == 3 && blocks < 1000) {
        p.render(block, buf.data());
        ++blocks;
    }
    EXPECT_EQ(p.in_use(), 1) << "after block " << blocks;
    p.render(block, buf.data());
    EXPECT_EQ(p.in_use(), 0);
}

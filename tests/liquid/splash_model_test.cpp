// Tests of the splash player and of its two stored tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "liquid/splash_player_obj.h"
#include "liquid/splash_tables.h"

using korvel::splash_player_obj;
using korvel::splash_table1;
using korvel::splash_table1_length;
using korvel::splash_table2;
using korvel::splash_table2_length;

namespace {

// Brute replay of the player's clock: the 1-based output sample at which a start time set after
// `already` samples is reached (the last whose running clock does not pass it).
int start_sample(int already, double after_seconds) {
    // The clock is summed step by step instead of computed as k * dt, so that it gathers the
    // rounding error of a running clock; at a window's edge that error decides which sample
    // matches.
    double clock = 0.0;
    const double dt = 1.0 / 44100.0;
    for (int k = 0; k < already; ++k) clock += dt;
    const double start = clock + after_seconds;
    for (int k = 1;; ++k) {
        clock += dt;
        // The window is one step wide and closed at its upper end. With after_seconds 0 the first
        // step is already past the start, so the result is -1.
        if (start - dt < clock && clock <= start) return already + k;
        if (clock > start) return -1;
    }
}

// The last block is cut to what remains: 20000 samples in blocks of 64 are 312 full blocks and one
// of 32.
std::vector<float> render(splash_player_obj& p, int n, float g1, float g2, int block = 64) {
    std::vector<float> out(n);
    for (int k = 0; k < n; k += block) p.render(std::min(block, n - k), g1, g2, out.data() + k);
    return out;
}

double tenth_peak(const double* table, int length, int tenth) {
    double m = 0.0;
    // Each tenth starts where the one before it ends, so the integer division skips no element:
    // for length 5316, tenth 0 covers 0 to 530 and tenth 9 covers 4784 to 5315.
    for (int k = tenth * length / 10; k < (tenth + 1) * length / 10; ++k) m = std::max(m, std::fabs(table[k]));
    return m;
}

}  // namespace

TEST(SplashTables, LengthsAndExactExtremes) {
    EXPECT_EQ(std::size(splash_table1), 5316u);
    EXPECT_EQ(std::size(splash_table2), 33642u);
    EXPECT_EQ(*std::min_element(splash_table1, splash_table1 + splash_table1_length), -0.91131592);
    EXPECT_EQ(*std::max_element(splash_table1, splash_table1 + splash_table1_length), 0.82751465);
    EXPECT_EQ(*std::min_element(splash_table2, splash_table2 + splash_table2_length), -0.2494812);
    EXPECT_EQ(*std::max_element(splash_table2, splash_table2 + splash_table2_length), 0.199646);
}

TEST(SplashTables, ValuesAreSixteenBitSamples) {
    for (const auto& [table, length] :
         {std::pair{splash_table1, splash_table1_length}, std::pair{splash_table2, splash_table2_length}}) {
        for (int k = 0; k < length; ++k) {
            // The stored decimals are rounded, hence the tolerance: -0.91131592 * 32768 is about
            // -29862.00007, which counts as the sample -29862.
            const double q = table[k] * 32768.0;
            ASSERT_NEAR(q, std::round(q), 1e-3) << k;
            ASSERT_LE(std::fabs(q), 32768.0);
        }
    }
}

TEST(SplashTables, ImpactGrowsAndBodyDiesAway) {
    double loudest1 = 0.0, loudest2 = 0.0;
    int at1 = -1, at2 = -1;
    for (int tenth = 0; tenth < 10; ++tenth) {
        const double p1 = tenth_peak(splash_table1, splash_table1_length, tenth);
        const double p2 = tenth_peak(splash_table2, splash_table2_length, tenth);
        if (p1 > loudest1) loudest1 = p1, at1 = tenth;
        if (p2 > loudest2) loudest2 = p2, at2 = tenth;
    }
    EXPECT_EQ(at1, 9);
    EXPECT_GE(at2, 3);
    EXPECT_LE(at2, 6);
    EXPECT_LE(tenth_peak(splash_table2, splash_table2_length, 9), 0.021);
    EXPECT_GT(tenth_peak(splash_table2, splash_table2_length, 4), 0.1);
}

TEST(SplashPlayer, SilentBeforeAnyStart) {
    splash_player_obj p;
    EXPECT_EQ(render(p, 20000, 1.0f, 1.0f), std::vector<float>(20000, 0.0f));
}

// Table 1 from 0.1 s, table 2 from 0.2 s on the 44100 Hz clock: each plays elements 0 to
// length - 2 from its start sample and writes zeros afterwards.
TEST(SplashPlayer, TablesPlayFromTheirStartWindows) {
    for (int block : {1, 64, 1000}) {
        splash_player_obj p;
        // Moves the clock off zero first, so the start times must count from the current clock and
        // not from the player's creation.
        render(p, 100, 1.0f, 1.0f, block);
        p.start1_after(0.1);
        p.start2_after(0.2);
        const int s1 = start_sample(100, 0.1) - 100;
        const int s2 = start_sample(100, 0.2) - 100;
        EXPECT_NEAR(s1, 4410, 1);
        EXPECT_NEAR(s2, 8820, 1);
        const float g1 = 0.5f, g2 = 0.25f;
        const std::vector<float> out = render(p, 50000, g1, g2, block);
        for (int k = 1; k <= 50000; ++k) {
            double expected = 0.0;
            // The index k - s1 stops at length - 2. With s1 = 4410 table 1 sounds for samples 4410
            // to 9724, so from s2 = 8820 on both tables add up for a while.
            if (k >= s1 && k - s1 < splash_table1_length - 1) expected += g1 * splash_table1[k - s1];
            if (k >= s2 && k - s2 < splash_table2_length - 1) expected += g2 * splash_table2[k - s2];
            ASSERT_EQ(out[k - 1], static_cast<float>(expected)) << "sample " << k << ", block " << block;
        }
        EXPECT_EQ(p.get_length1(), 5316);
        EXPECT_EQ(p.get_length2(), 33642);
    }
}

TEST(SplashPlayer, StartWhilePlayingIsIgnoredAndAfterwardsRestarts) {
    splash_player_obj p;
    p.start1();
    const std::vector<float> first = render(p, 1000, 1.0f, 0.0f);
    p.start1_after(0.01);  // falls inside the running play
    const std::vector<float> rest = render(p, 5000, 1.0f, 0.0f);
    // The first call used elements 0 to 999, so 4315 are left, 1000 to 5314. Had the second start
    // been obeyed or queued, table 1 would begin again here or sound after its end.
    for (int k = 0; k < 4315; ++k) ASSERT_EQ(rest[k], static_cast<float>(splash_table1[1000 + k])) << k;
    for (int k = 4315; k < 5000; ++k) ASSERT_EQ(rest[k], 0.0f) << k;
    p.start1_after(0.01);  // after the end: plays from element 0 again
    const std::vector<float> again = render(p, 1000, 1.0f, 0.0f);
    // s is 1-based, so element 0 belongs at again[s - 1].
    const int s = start_sample(6000, 0.01) - 6000;
    for (int k = 0; k < s - 1; ++k) ASSERT_EQ(again[k], 0.0f);
    for (int k = s - 1; k < 1000; ++k) ASSERT_EQ(again[k], static_cast<float>(splash_table1[k - s + 1]));
    EXPECT_EQ(first[0], static_cast<float>(splash_table1[0]));
    EXPECT_EQ(p.stop1(), 0);
    // Only some 560 elements of the third play have sounded by now, so this silence comes from
    // stop1 and not from the table's end.
    EXPECT_EQ(render(p, 100, 1.0f, 1.0f), std::vector<float>(100, 0.0f));
}

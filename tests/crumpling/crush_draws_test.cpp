// Tests of the crumpling draws against an independent replay of the generator, with no host.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/random15.h"
#include "crumpling/crush_draws.h"
#include "crumpling_replay.h"
#include "model_seams.h"

using korvel::test::generator;
using korvel::test::power_law;

namespace {

// Reports are compared as whole strings, so punctuation and line ends count: this text has an
// exclamation mark after "initialization" where the energy text has a full stop, and the stream's
// energy text ends without a newline.
const std::string delay_warning =
    "crush_pulse: !!! Bad parameters initialization! Need:\n- smoothness (between 1. and 50.)\nparameter.\n";
const std::string pulse_energy_warning =
    "crush_pulse: !!! Bad parameters initialization. Need:\n- force (between 100. and 150.)\nparameter.\n";
const std::string count_warning = "crush_stream: !!! Need a value between 0. and 1.\n";
const std::string stream_energy_warning = "crush_stream: !!! Value must be greater than 1.";

// NaN fails both range comparisons, so the cases below expect no report for it, unlike values that
// are out of range.
const float not_a_number = std::nanf("");
// The first draw of a restarted stream (41) as a probability: a tie for the first comparison.
const float first_draw = static_cast<float>(41 / 32767.0);

std::vector<std::string> none() { return {}; }
std::vector<std::string> one(const std::string& text) { return {text}; }

// Both not a number, or the same bits.
bool same_value(double a, double b) { return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0; }

// After a draw under test, the model's stream and the replay must stand at the same state: the
// draw took exactly as many values as the replay did.
void expect_same_position(generator& replay, const char* what) {
    // Takes one more value from both streams to compare them, which moves the model's stream, so
    // it comes last in a case; the restart at the top of the next case undoes that.
    EXPECT_EQ(korvel::random15::draw(), replay.next()) << what;
}

}  // namespace

// With p 0.5 the first draw gives 41 / 32767 = 0.00125, which is at or below p, so the delay is 5
// + 1 = 6. With p 0.0005 that draw is too large and the count goes on until a draw of 16 or less.
TEST(CrushDraws, DelayIsFivePlusTheDrawsUpToTheFirstAtOrBelowP) {
    struct delay_case {
        float p;
        std::vector<std::string> reports;
    };
    // The first_draw row tells "at or below" from "below": the first value equals p and must end
    // the count at 6. Zero is reported yet still draws, since a draw of 0 can end it; 1, 2 and
    // -0.5 are reported and give 5 at once.
    const delay_case cases[] = {
        {0.5f, none()},
        {0.05f, none()},
        {0.0005f, none()},
        {first_draw, none()},
        {0.999f, none()},
        {0.0f, one(delay_warning)},
        {1.0f, one(delay_warning)},
        {2.0f, one(delay_warning)},
        {-0.5f, one(delay_warning)},
        {not_a_number, none()},
    };
    for (const delay_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "p " << c.p);
        korvel::test::random_restart();
        // Drops reports left from before, so that the take after the draw holds just this case's.
        korvel::test::reports_take();
        generator replay;
        int expected = 5;
        // No draw at 1 and above, below 0 (none could end the count) or for a NaN.
        if (c.p >= 0.0f && c.p < 1.0f)
            for (bool done = false; !done;) {
                ++expected;
                // The quotient is narrowed to float because p is one; compared in double, the tie
                // could fall on either side.
                done = static_cast<float>(replay.next() / 32767.0) <= c.p;
            }
        EXPECT_EQ(korvel::draw_delay(c.p), expected);
        EXPECT_EQ(korvel::test::reports_take(), c.reports);
        expect_same_position(replay, "after the delay");
    }
}

// Unlike the delay, the count starts at 0, the comparison is strict, and a p out of range is
// replaced before use. With p -1 the held 0.01 ends at the draw 41, so the count is 1; the raw -1
// could not end it.
TEST(CrushDraws, CountIsTheDrawsUpToTheFirstBelowTheHeldP) {
    struct count_case {
        float p;
        float held;  // the probability the count uses
        std::vector<std::string> reports;
    };
    // At first_draw the strict comparison lets 41 pass, so the count goes on until a value under
    // 41. A p of 1 is in range and not reported, while 0 is out of range.
    const count_case cases[] = {
        {0.3f, 0.3f, none()},
        {1.0f, 1.0f, none()},
        {first_draw, first_draw, none()},
        {0.0f, 0.01f, one(count_warning)},
        {-1.0f, 0.01f, one(count_warning)},
        {2.5f, 1.0f, one(count_warning)},
        {not_a_number, not_a_number, none()},
    };
    for (const count_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "p " << c.p);
        korvel::test::random_restart();
        korvel::test::reports_take();
        generator replay;
        int expected = 0;
        // No draw compares below NaN, so this loop would not end; the count expected is 0 with no
        // value taken.
        if (!std::isnan(c.held))
            for (bool done = false; !done;) {
                ++expected;
                done = static_cast<float>(replay.next() / 32767.0) < c.held;
            }
        EXPECT_EQ(korvel::draw_count(c.p), expected);
        EXPECT_EQ(korvel::test::reports_take(), c.reports);
        expect_same_position(replay, "after the count");
    }
}

// The ends are cells 0 and cells - 1. With 10000 cells the draw 41 gives 41 % 9998 + 1 = 42; with
// 3 cells the divisor is 1 and the result is cell 1 each time. Two cells would make the divisor
// zero.
TEST(CrushDraws, FractureCellIsNeverAnEndCell) {
    for (int cells : {3, 4, 10000}) {
        SCOPED_TRACE(testing::Message() << cells << " cells");
        korvel::test::random_restart();
        generator replay;
        for (int k = 0; k < 200; ++k) {
            const int cell = korvel::draw_fracture_cell(cells);
            ASSERT_EQ(cell, replay.next() % (cells - 2) + 1) << "draw " << k;
            ASSERT_GE(cell, 1);
            ASSERT_LE(cell, cells - 2);
        }
        EXPECT_TRUE(korvel::test::reports_take().empty());
    }
}

TEST(CrushDraws, EnergiesFollowThePowerLaw) {
    struct energy_case {
        const char* what;
        double (*draw)(float);
        float g;
        float exponent;  // the one the draw uses
        std::vector<std::string> reports;
    };
    // For g 2 the two powers are about 100 and 1600, so a draw of 0 gives 0.1 and a draw of 32767
    // gives 0.025. For g 1 both powers are infinite and their difference is NaN; for g 0.5 a
    // negative base under a fractional exponent is NaN too. The clamped draw avoids both by using
    // 1.01.
    const energy_case cases[] = {
        {"power law", korvel::power_law_draw, 1.2f, 1.2f, none()},
        {"power law, g 1: not a number", korvel::power_law_draw, 1.0f, 1.0f, none()},
        {"crush_pulse", korvel::draw_energy, 1.2f, 1.2f, none()},
        {"crush_pulse, g 1: warned, kept", korvel::draw_energy, 1.0f, 1.0f, one(pulse_energy_warning)},
        {"crush_pulse, g 0.5: warned, kept", korvel::draw_energy, 0.5f, 0.5f, one(pulse_energy_warning)},
        {"crush_stream", korvel::draw_energy_clamped, 2.0f, 2.0f, none()},
        {"crush_stream, g 1: warned, 1.01", korvel::draw_energy_clamped, 1.0f, 1.01f, one(stream_energy_warning)},
        {"crush_stream, g -3: warned, 1.01", korvel::draw_energy_clamped, -3.0f, 1.01f, one(stream_energy_warning)},
    };
    for (const energy_case& c : cases) {
        SCOPED_TRACE(c.what);
        korvel::test::random_restart();
        korvel::test::reports_take();
        generator replay;
        for (int k = 0; k < 20; ++k) {
            const double expected = power_law(c.exponent, replay.next());
            const double drawn = c.draw(c.g);
            EXPECT_TRUE(same_value(drawn, expected)) << "draw " << k << ": " << drawn << " against " << expected;
        }
        std::vector<std::string> reports;
        // A bad g is reported at each draw, not once per case, so twenty draws must leave twenty
        // copies.
        for (int k = 0; k < 20; ++k) reports.insert(reports.end(), c.reports.begin(), c.reports.end());
        EXPECT_EQ(korvel::test::reports_take(), reports);
    }
}

// Delay line, loop filter, waveguide string and point mass: placement, clamps, free runs.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core_test_util.h"
#include "solid/dline_a.h"
#include "solid/inertial_obj.h"
#include "solid/waveguide_obj.h"

using korvel::test::reports_take;

namespace {

// Sample rate in Hz for the string and point mass tests. Several literals below depend on it, for
// example 2204.5 in the 20 Hz test and the gains in GainsAt44100, so a new rate means working them
// out again.
constexpr float fs = 44100;
// One oversized request gives two separate reports in this order, so the tests compare whole
// vectors. The 1023 is one less than the 1024 slots the fixture allocates.
const std::vector<std::string> too_big = {"DLineA: Delay length too big.\n", "Setting to maximum length of 1023.\n"};
const std::vector<std::string> too_small = {"DLineA: Delays < 0.1 not possible with current structure.\n",
                                            "Setting delay length to 0.1.\n"};

// Gives each test its own 1024-slot line. Draining the reports at the end of SetUp means a test
// sees only the messages it caused itself.
struct line_fixture : ::testing::Test {
    DLineA line{};
    void SetUp() override {
        ASSERT_TRUE(DLineA_init(&line, 1024));
        reports_take();
    }
    void TearDown() override { DLineA_free(&line); }
};

using DLineAPlacement = line_fixture;

TEST_F(DLineAPlacement, InitialPositions) {
    EXPECT_EQ(line.in, 0);
    EXPECT_EQ(line.out, 512);
    for (int i = 0; i < 1024; ++i) ASSERT_EQ(line.buf[i], 0.0);
}

// Checks where the read position lands for a write position and a requested delay. The read point
// is in - delay + 1, wrapped into the buffer; out is its whole part and alpha makes up the rest,
// so that (in - out) + alpha gives the delay back. For in 0 and delay 10.5 the point is -9.5,
// wrapped to 1014.5, giving out 1014 and alpha 0.5. For 10.05 alpha would be 0.05, so out moves up
// to 1015 and alpha becomes 1.05.
TEST_F(DLineAPlacement, DelayTable) {
    struct {
        int in;
        double delay;
        int out;
        double alpha;
        std::vector<std::string> texts;
    } cases[] = {
        {0, 10, 1015, 1, {}},
        {0, 10.5, 1014, 0.5, {}},
        {0, 10.95, 1014, 1015 - 1014.05, {}},
        {0, 10.05, 1015, 1.05, {}},
        {0, 2000, 2, 1, too_big},
        {1023, 2000, 1, 1, too_big},
        {1022, 2000, 0, 1, too_big},
        {0, 0.05, 0, 1 - 0.8999999999, too_small},
        {7, NAN, 7, 1 - 0.8999999999, too_small},
        {7, INFINITY, 7, 1 - 0.8999999999, too_small},
        {7, -INFINITY, 7, 1 - 0.8999999999, too_small},
        // Just above one sample the read point rounds onto the buffer's end and is wrapped.
        {0, 1.0000000000000002, 0, 1, {}},
    };
    for (auto& c : cases) {
        // The write position is set by hand because placement is relative to it. The oversized
        // rows use 0, 1023 and 1022 so that the clamped delay of 1023 is checked with and without
        // wrapping.
        line.in = c.in;
        DLineA_set_delay(&line, c.delay);
        EXPECT_EQ(line.out, c.out) << c.delay;
        // Alpha comes from subtracting nearby numbers around 1014, which leaves rounding noise,
        // hence a tolerance instead of equality.
        EXPECT_NEAR(line.alpha, c.alpha, 1e-9) << c.delay;
        EXPECT_DOUBLE_EQ(line.coeff, (1 - line.alpha) / (1 + line.alpha));
        // Taking the reports also empties the channel, so each row is compared with its own
        // messages only. Rows with an empty list prove that a valid delay stays silent.
        EXPECT_EQ(reports_take(), c.texts) << c.delay;
    }
}

TEST(DLineAInit, NoBufferGoesToTheErrorChannel) {
    reports_take();
    DLineA line{};
    EXPECT_FALSE(DLineA_init(&line, 0));
    EXPECT_EQ(line.buf, nullptr);
    EXPECT_EQ(reports_take(), std::vector<std::string>{"error: DlineA: out of memory"});
    // Also runs the release on a line whose init failed and whose buffer is null.
    DLineA_free(&line);
}

TEST_F(DLineAPlacement, ImpulseLeavesAfterTheDelay) {
    // A whole delay gives alpha 1 and so coeff (1 - 1) / (1 + 1) = 0. The allpass then adds no
    // smearing, which is why the output can be compared exactly with 1.0 and 0.0.
    DLineA_set_delay(&line, 10);
    std::vector<double> y;
    for (int n = 0; n < 20; ++n) y.push_back(DLineA_process(&line, n == 0 ? 1.0 : 0.0));
    for (int n = 0; n < 20; ++n) EXPECT_EQ(y[n], n == 10 ? 1.0 : 0.0) << n;
}

TEST_F(DLineAPlacement, PositionsWrapAtTheLastSlot) {
    // Both positions are put on the last slot, so a single sample must write there and bring both
    // back to 0.
    line.in = 1023;
    line.out = 1023;
    DLineA_process(&line, 3.0);
    EXPECT_EQ(line.buf[1023], 3.0);
    EXPECT_EQ(line.in, 0);
    EXPECT_EQ(line.out, 0);
    EXPECT_EQ(line.last_in, 3.0);
}

TEST(LossFilter, TwoPointMean) {
    loss_filter filter;
    loss_filter_init(&filter);
    EXPECT_EQ(loss_filter_process(&filter, 1), 0.5);
    EXPECT_EQ(loss_filter_process(&filter, 0), 0.5);
    EXPECT_EQ(loss_filter_process(&filter, 0), 0.0);
    // The stored gain is normalised by the coefficient: with -0.5 the divisor is 1.5, so gain 1
    // gives 1 / 1.5. Setting gain 3 afterwards must keep that divisor and give 3 / 1.5 = 2.
    loss_filter_set_coeff(&filter, -0.5);
    EXPECT_DOUBLE_EQ(filter.norm_gain, 1 / 1.5);
    loss_filter_set_gain(&filter, 3);
    EXPECT_DOUBLE_EQ(filter.norm_gain, 2);
}

// Delay the line really has, read back from its positions, so a clamped request shows up here.
// Adding length before the modulo keeps the operand from going negative: in 0, out 1014, length
// 1024 and alpha 0.5 give 10 + 0.5 = 10.5.
double line_delay(const DLineA& line) { return ((line.in - line.out + line.length) % line.length) + line.alpha; }

struct string_fixture : ::testing::Test {
    waveguide_obj* wg = nullptr;
    void SetUp() override {
        wg = waveguide_obj_new(fs);
        ASSERT_NE(wg, nullptr);
        // Derives the total delay and places both lines. Without this, setting a contact position
        // would add delay warnings to the reports, as ContactPositionBeforeCoefficients shows.
        waveguide_obj_update_coeffs(wg);
        reports_take();
    }
    void TearDown() override { waveguide_obj_free(wg); }
};

using WaveguideObj = string_fixture;

TEST_F(WaveguideObj, DefaultsDerive) {
    EXPECT_FLOAT_EQ(static_cast<float>(wg->impedance), 2.8857558f);
    // The two line delays add up to the total: 36.533 + 5.145 = 41.678. The contact point splits
    // the string, and line2 holds the shorter share.
    EXPECT_NEAR(wg->total_delay, 41.678, 1e-3);
    EXPECT_NEAR(line_delay(wg->line1), 36.533, 1e-3);
    EXPECT_NEAR(line_delay(wg->line2), 5.145, 1e-3);
    // The matrix holds the response to one newton within one sample. Velocity is 1 / (2 *
    // impedance) = 1 / 5.77151 = 0.173265, and displacement is that times half a sample period,
    // 0.173265 / 88200 = 1.96445e-6.
    EXPECT_NEAR(wg->contact_matrix->row[0][0], 1.96445e-6, 1e-10);
    EXPECT_NEAR(wg->contact_matrix->row[1][0], 0.173265, 1e-6);
    EXPECT_EQ(wg->loss, 1.0);
}

// Checks the limits of each setter, including how float arguments fall against decimal limits.
// 0.01f is slightly below 0.01, while 0.99f and 0.1f are slightly above 0.99 and 0.1, so these
// warn although the stored value is the same float. 0.05f and 0.0005f lie just above their lower
// limits and pass silently. NaN goes to the lower limit in each setter.
TEST_F(WaveguideObj, ClampTable) {
    using setter = void (*)(waveguide_obj*, float);
    const std::string pos =
        "wg: WARNING! Strike position across wg object should range from 0.01 to 0.99 -> setting to ";
    const std::string len = "wg: WARNING! String length should range from 0.05 to 2 meters -> setting to ";
    const std::string ten = "wg: WARNING! String tension should range from 1 to 1000 N -> setting to ";
    const std::string mas = "wg: WARNING! String mass should range from 0.0005 to 0.1 Kg -> setting to ";
    struct {
        setter set;
        // Pointer to member, so one loop can read back whichever field the row's setter writes.
        float waveguide_obj::*field;
        float value;
        std::string text;  // empty: no message
        float stored;
    } cases[] = {
        {waveguide_obj_set_contact_pos, &waveguide_obj::contact_pos, 0.01f, pos + "0.01", 0.01f},
        {waveguide_obj_set_contact_pos, &waveguide_obj::contact_pos, 0.99f, pos + "0.99", 0.99f},
        {waveguide_obj_set_contact_pos, &waveguide_obj::contact_pos, 0.5f, "", 0.5f},
        {waveguide_obj_set_contact_pos, &waveguide_obj::contact_pos, NAN, pos + "0.01", 0.01f},
        {waveguide_obj_set_length, &waveguide_obj::length, 0.05f, "", 0.05f},
        {waveguide_obj_set_length, &waveguide_obj::length, 2.0f, "", 2.0f},
        {waveguide_obj_set_length, &waveguide_obj::length, 3.0f, len + "2.0", 2.0f},
        {waveguide_obj_set_length, &waveguide_obj::length, 0.01f, len + "0.05", 0.05f},
        {waveguide_obj_set_length, &waveguide_obj::length, NAN, len + "0.05", 0.05f},
        {waveguide_obj_set_tension, &waveguide_obj::tension, 1.0f, "", 1.0f},
        {waveguide_obj_set_tension, &waveguide_obj::tension, 1000.0f, "", 1000.0f},
        {waveguide_obj_set_tension, &waveguide_obj::tension, 0.5f, ten + "1", 1.0f},
        {waveguide_obj_set_tension, &waveguide_obj::tension, 2000.0f, ten + "1000", 1000.0f},
        {waveguide_obj_set_tension, &waveguide_obj::tension, NAN, ten + "1", 1.0f},
        {waveguide_obj_set_mass, &waveguide_obj::mass, 0.0005f, "", 0.0005f},
        {waveguide_obj_set_mass, &waveguide_obj::mass, 0.1f, mas + "0.1", 0.1f},
        {waveguide_obj_set_mass, &waveguide_obj::mass, 0.0001f, mas + "0.0005", 0.0005f},
        {waveguide_obj_set_mass, &waveguide_obj::mass, NAN, mas + "0.0005", 0.0005f},
    };
    for (auto& c : cases) {
        // The same string is used for all rows. At the extreme positions the shorter line still
        // gets about 0.01 * 41.678 = 0.417 samples, above the 0.1 minimum, so no delay message
        // joins the expected clamp text.
        c.set(wg, c.value);
        const std::vector<std::string> expected =
            c.text.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.text};
        EXPECT_EQ(reports_take(), expected) << c.value;
        EXPECT_EQ(wg->*c.field, c.stored) << c.value;
    }
}

// These values give a wave speed of sqrt(1 * 2 / 0.1) = 4.47 m/s and a pitch of 4.47 / (2 * 2) =
// 1.1 Hz, well under the limit. At 20 Hz the period is 44100 / 20 = 2205 samples, and half a
// sample is taken off for the filter.
TEST_F(WaveguideObj, LowPitchIsRaisedTo20Hz) {
    waveguide_obj_set_length(wg, 2);
    waveguide_obj_set_tension(wg, 1);
    waveguide_obj_set_mass(wg, 0.1f);
    reports_take();
    waveguide_obj_update_coeffs(wg);
    std::vector<std::string> expected = {"wg: Minimum allowable pitch is 20 Hz... setting to 20 Hz\n"};
    // Only one line overflows: at the default contact point line1 is asked for about 1932 samples
    // and line2 for about 272. The total delay keeps its unclamped value even so.
    expected.insert(expected.end(), too_big.begin(), too_big.end());
    EXPECT_EQ(reports_take(), expected);
    EXPECT_DOUBLE_EQ(wg->total_delay, 2204.5);
}

TEST(WaveguideObjFresh, ContactPositionBeforeCoefficients) {
    waveguide_obj* wg = waveguide_obj_new(fs);
    reports_take();
    waveguide_obj_set_contact_pos(wg, 0.3f);
    // With no coefficients computed, both lines are asked for a delay below the minimum. Each
    // reports its own pair of messages, hence the pair twice.
    std::vector<std::string> expected = too_small;
    expected.insert(expected.end(), too_small.begin(), too_small.end());
    EXPECT_EQ(reports_take(), expected);
    waveguide_obj_free(wg);
}

TEST_F(WaveguideObj, RestStaysExactlyAtRest) {
    for (int n = 0; n < 2000; ++n) {
        waveguide_obj_predict(wg);
        waveguide_obj_correct(wg);
        // Exact zero is required, so even a tiny offset fed into the loop would fail. ASSERT stops
        // at the first bad sample.
        ASSERT_EQ(waveguide_obj_displacement(wg), 0.0);
        ASSERT_EQ(waveguide_obj_velocity(wg), 0.0);
    }
}

TEST_F(WaveguideObj, OneForceSampleMatchesContactMatrix) {
    const double F = 0.8;
    // The force has to be added between predict and correct, which together make one sample.
    waveguide_obj_predict(wg);
    waveguide_obj_add_force(wg, F);
    waveguide_obj_correct(wg);
    EXPECT_DOUBLE_EQ(waveguide_obj_velocity(wg), F * wg->contact_matrix->row[1][0]);
    EXPECT_DOUBLE_EQ(waveguide_obj_displacement(wg), F * wg->contact_matrix->row[0][0]);
    // No sample has run since construction, so both lines still write at slot 0. The force sends
    // waves of equal size and opposite sign into the two lines: 0.8 / 5.77151 = 0.1386, negative
    // in line1.
    EXPECT_DOUBLE_EQ(wg->line1.buf[0], -F / (2 * wg->impedance));
    EXPECT_DOUBLE_EQ(wg->line2.buf[0], F / (2 * wg->impedance));
}

// A string of these parameters, at rest with empty lines and filter.
struct string_case {
    float length, tension, mass, pos;
};

// Reuses one string object for several cases, so whatever the previous case left in the lines, the
// filter and the contact state must be wiped. The position is set after the coefficients so that
// it splits the new total delay and not that of the previous case.
void restart(waveguide_obj* wg, const string_case& c) {
    waveguide_obj_set_length(wg, c.length);
    waveguide_obj_set_tension(wg, c.tension);
    waveguide_obj_set_mass(wg, c.mass);
    waveguide_obj_update_coeffs(wg);
    waveguide_obj_set_contact_pos(wg, c.pos);
    waveguide_obj_set_state(wg, 0, 0, 0, 0, 0);
    DLineA_clear(&wg->line1);
    DLineA_clear(&wg->line2);
    loss_filter_init(&wg->filter);
}

// Contact velocity after a unit force in the first sample.
std::vector<double> impulse_response(waveguide_obj* wg, int samples) {
    std::vector<double> v;
    for (int n = 0; n < samples; ++n) {
        waveguide_obj_predict(wg);
        if (n == 0) waveguide_obj_add_force(wg, 1);
        waveguide_obj_correct(wg);
        v.push_back(waveguide_obj_velocity(wg));
    }
    return v;
}

// Lag of the highest autocorrelation peak of the contact velocity after a force impulse,
// refined by a parabola through the peak and its neighbours.
double measured_period(waveguide_obj* wg, int samples) {
    const std::vector<double> v = impulse_response(wg, samples);
    // The first tenth is skipped to let the initial transient pass. Every lag sums the same number
    // of products, so the sums compare fairly. The highest index read is start + window - 1 +
    // 2099, so samples must exceed about 5250; 20000 reaches only 14098.
    const size_t start = samples / 10, window = samples / 2;
    auto correlation = [&](size_t lag) {
        double sum = 0;
        for (size_t n = start; n < start + window; ++n) sum += v[n] * v[n + lag];
        return sum;
    };
    std::vector<double> r(2100);
    for (size_t lag = 0; lag < r.size(); ++lag) r[lag] = correlation(lag);
    // Lag 0 correlates the signal with itself and would nearly always win, so the search starts at
    // 10. That start and the lag + 1 bound also keep both neighbours of the peak inside r.
    size_t best = 10;
    for (size_t lag = 10; lag + 1 < r.size(); ++lag)
        if (r[lag] > r[best]) best = lag;
    const double a = r[best - 1], b = r[best], c = r[best + 1];
    // Vertex of the parabola through the three points. With a = 1, b = 2, c = 1.5 the shift is 0.5
    // * -0.5 / -1.5 = 0.17 samples towards the higher neighbour.
    return best + 0.5 * (a - c) / (a - 2 * b + c);
}

TEST_F(WaveguideObj, PeriodFollowsTheLineDelays) {
    // Around the loop a wave spends each line's delay, one more sample in each line's readback
    // and half a sample in the two-point filter.
    const string_case cases[] = {
        {0.116f, 700, 0.00138f, 0.12345679f}, {0.6f, 300, 0.004f, 0.4f}, {1.0f, 900, 0.002f, 0.77f}};
    for (const string_case& c : cases) {
        restart(wg, c);
        const double expected = line_delay(wg->line1) + line_delay(wg->line2) + 2.5;
        EXPECT_NEAR(measured_period(wg, 20000), expected, 0.05) << c.length;
        // Confirms that the split over the two lines loses nothing and that neither line was
        // clamped, as a clamp would make the sum differ from the total.
        EXPECT_NEAR(expected, wg->total_delay + 2.5, 1e-9);
    }
    reports_take();
}

TEST_F(WaveguideObj, FundamentalDecaysByLossAndFilterPerPeriod) {
    // Long after an impulse only the fundamental is left: each trip round the loop scales it by
    // the loss factor and by the two-point mean's gain cos(pi / period) at that frequency (the
    // allpass fractions pass it whole), so its energy falls by that factor squared per period.
    const string_case cases[] = {{0.6f, 300, 0.004f, 0.4f}, {1.0f, 900, 0.002f, 0.77f}};
    const double pi = std::acos(-1.0);
    for (const string_case& c : cases) {
        restart(wg, c);
        const double period = line_delay(wg->line1) + line_delay(wg->line2) + 2.5;
        const int whole = static_cast<int>(std::lround(period)), samples = 600000;
        const std::vector<double> v = impulse_response(wg, samples);
        // Sums over ten rounded periods, so the result hardly depends on the phase at which the
        // window starts.
        auto energy = [&](int from) {
            double sum = 0;
            for (int n = from; n < from + 10 * whole; ++n) sum += v[n] * v[n];
            return sum;
        };
        const int start = samples - 40 * whole;
        // The windows lie ten periods apart and energy goes with the square of amplitude, so the
        // 20th root gives the amplitude factor for one period. Both windows end before the last
        // sample, at samples - 20 * whole.
        const double per_period = std::pow(energy(start + 10 * whole) / energy(start), 1.0 / 20);
        // Keeps the next check meaningful: with a loss near 1, as the default string has, a loop
        // that ignored the loss would still fall within 2e-4.
        EXPECT_LT(wg->loss, 0.997) << c.length;
        EXPECT_NEAR(per_period, wg->loss * std::cos(pi / period), 2e-4) << c.length;
    }
    reports_take();
}

struct mass_fixture : ::testing::Test {
    inertial_obj* obj = nullptr;
    void SetUp() override {
        obj = inertial_obj_new();
        ASSERT_NE(obj, nullptr);
        reports_take();
    }
    void TearDown() override { inertial_obj_free(obj); }
};

using InertialObj = mass_fixture;

TEST_F(InertialObj, MassClamp) {
    // The warning covers everything below 0.001, so the positive 0.0005 gets it too, as do
    // negative values and NaN. Exactly 0.001f is accepted silently.
    const std::string text = "inertial_obj_b: inertia <= 0 ?!! ...is set to minimum.";
    struct {
        float value;
        bool warned;
        float stored;
    } cases[] = {{0.0005f, true, 0.001f}, {0, true, 0.001f},       {-1, true, 0.001f},
                 {NAN, true, 0.001f},     {0.001f, false, 0.001f}, {0.25f, false, 0.25f}};
    for (auto& c : cases) {
        inertial_obj_set_mass(obj, c.value);
        EXPECT_EQ(reports_take(), c.warned ? std::vector<std::string>{text} : std::vector<std::string>{});
        EXPECT_EQ(inertial_obj_get_mass(obj), c.stored);
    }
}

TEST_F(InertialObj, GainsAt44100) {
    inertial_obj_set_mass(obj, 0.001f);
    inertial_obj_update_coeffs(obj, fs);
    // Trapezoidal integration with T = 1 / 44100: the displacement gain is T * T / (4 * m) =
    // 5.14189e-10 / 0.004, and the velocity gain is T / (2 * m) = 2.26757e-5 / 0.002.
    EXPECT_NEAR(obj->x_gain, 1.2854726e-7, 1e-13);
    EXPECT_NEAR(obj->v_gain, 0.011337868, 1e-9);
    EXPECT_NEAR(obj->period, 2.2675737e-5, 1e-12);
    EXPECT_EQ(inertial_obj_contact_matrix(obj)->row[0][0], obj->x_gain);
    EXPECT_EQ(inertial_obj_contact_matrix(obj)->row[1][0], obj->v_gain);
}

// The mass starts with no earlier force, so the trapezoidal rule counts only half of the first
// sample's force and a full one afterwards. Velocity therefore follows (n - 0.5) * T. At n = 1 the
// displacement is F / (2 * m) * (T * T / 4 + T * T / 4) = F * T * T / (4 * m), which is the force
// times the displacement gain.
TEST_F(InertialObj, ConstantForceIsAHalfSampleLateParabola) {
    const double m = 0.02, F = 3, T = 1 / static_cast<double>(fs);
    inertial_obj_set_mass(obj, static_cast<float>(m));
    inertial_obj_update_coeffs(obj, fs);
    for (int n = 1; n <= 5000; ++n) {
        inertial_obj_predict(obj);
        inertial_obj_apply_force(obj, F);
        const double t = (n - 0.5) * T;
        // The stored float is read back because 0.02f differs from 0.02 by about 2e-8 relative,
        // far more than the 1e-12 allowed for the velocity.
        const double mass = inertial_obj_get_mass(obj);
        // The gains round the squared rate to single precision, a relative 8e-9.
        const double v = F / mass * t, x = F / (2 * mass) * (t * t + T * T / 4);
        ASSERT_NEAR(inertial_obj_velocity(obj), v, 1e-12 * v);
        ASSERT_NEAR(inertial_obj_displacement(obj), x, 2e-8 * x);
    }
}

TEST_F(InertialObj, FreeFlightAdvancesByPeriodTimesVelocity) {
    inertial_obj_set_mass(obj, 0.01f);
    inertial_obj_update_coeffs(obj, fs);
    inertial_obj_set_state(obj, 0.25, -2, 0);
    inertial_obj_predict(obj);
    // A zero force still has to be applied, since this call completes the step begun by predict.
    // The result is 0.25 - 2 * 2.26757e-5 = 0.2499546, with the velocity unchanged.
    inertial_obj_apply_force(obj, 0);
    EXPECT_EQ(inertial_obj_displacement(obj), obj->period * -2 + 0.25);
    EXPECT_EQ(inertial_obj_velocity(obj), -2.0);
}

}  // namespace

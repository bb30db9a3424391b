// Friction, nonlinear and linear impact: parameter checks, coefficients and the force solves
// against closed forms of their linear regimes and a bisection of the impact law.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

#include "core/random15.h"
#include "core_test_util.h"
#include "impact_transcription.h"
#include "interactor_texts.h"
#include "signals.h"
#include "solid/frictionor.h"
#include "solid/impactor.h"
#include "solid/linpactor.h"

using korvel::test::on_fresh_stream;
using korvel::test::reports_take;

namespace {

constexpr float fs = 44100;

// Packs a body's response to a unit force as a 2x1 column: displacement in row 0, velocity in row
// 1. The caller owns the matrix and has to release it with matrix_free.
matrix* response(double dx, double dv) {
    matrix* m = matrix_new(2, 1);
    m->row[0][0] = dx;
    m->row[1][0] = dv;
    return m;
}

// Two bodies whose velocity responses add up to b = 0.01 + 0.02 = 0.03, the figure the closed
// forms below build on. The matrices live for the whole test, so configure may run several times
// on them.
struct friction_fixture : ::testing::Test {
    frictionor fr{};
    matrix* A = response(1e-6, 0.01);
    matrix* B = response(2e-6, 0.02);
    // The setter has to run before the coefficient update, because K is built from the stiffness,
    // damping and viscous friction it stores. Clearing z and zdot makes the next solve start from
    // rest, and draining the reports leaves only the texts of the solves. With the default levels
    // and a normal force of 2, the Coulomb force is 0.3 * 2 = 0.6 and the stiction force 0.5 * 2 =
    // 1.
    void configure(float s0, float vs, float dynamic = 0.3f, float stat = 0.5f) {
        frictionor_set(&fr, s0, 0.1f, 0.4f, dynamic, stat, 0.7f, vs, 2.0f, 0.0f);
        frictionor_update_coeffs(&fr, A, B, fs);
        fr.z = 0;
        fr.zdot = 0;
        reports_take();
    }
    // Force of the bristle law's linear regime, where the bristle rate solves w = K w + vt.
    double sticking_force(double dv) const {
        const double b = fr.b1 + fr.b2, s2 = fr.viscous_friction;
        // The product with 0 stands for the starting deflection, so this form holds only if the
        // caller has set fr.z to 0 before the solve. What remains is the slip velocity before the
        // bristles react: dv = 1e-3 gives 1e-3 / (0.4 * 0.03 + 1) = 9.88e-4.
        const double vt = (dv - fr.bristle_stiffness * b * 0) / (s2 * b + 1);
        // K is negative (about -0.0033 at stiffness 1000), so the divisor is slightly above 1 and
        // the bristle rate a little below vt.
        const double w = vt / (1 - fr.K);
        // Damping, stiffness and viscous parts in turn. From rest the trapezoidal rule makes the
        // deflection half_period * w. For dv = 1e-3 at stiffness 1000 the parts are about 9.8e-5,
        // 1.1e-5 and 3.94e-4, together 5.04e-4.
        return fr.bristle_damping * w + fr.bristle_stiffness * (fr.half_period * w) + s2 * (fr.K * w + vt);
    }
    void TearDown() override {
        matrix_free(A);
        matrix_free(B);
        reports_take();
    }
};

using Frictionor = friction_fixture;

TEST_F(Frictionor, NegativeParametersPostInFieldOrder) {
    frictionor_set(&fr, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    EXPECT_EQ(reports_take(), korvel::test::frictionor_negative_posts);
    EXPECT_EQ(fr.coulomb_force, 0);
    EXPECT_EQ(fr.stiction_force, 0);
    // The negative normal force is kept as it came; only the two forces derived from it are held
    // at 0.
    EXPECT_EQ(fr.normal_force, -1);
    // NaN has to be caught as well as negative values. It stands here for stiffness, Stribeck
    // velocity and normal force, but only the first two post a text; a NaN normal force silently
    // gives a Coulomb force of 0.
    frictionor_set(&fr, NAN, 1, 1, 1, 1, 1, NAN, NAN, 1);
    EXPECT_EQ(reports_take(), (std::vector<std::string>{"frictionor: bristle stiffness < 0 ?!! ...is set to 0!",
                                                        "frictionor: Stribeck velocity < 0 ?!! ...is set to 0!"}));
    EXPECT_EQ(fr.bristle_stiffness, 0);
    EXPECT_EQ(fr.coulomb_force, 0);
    frictionor_set(&fr, 1, 1, 1, 0.3f, 0.5f, 1, 1, 2, 1);
    // The tolerance covers the float friction levels: 0.3f * 2 is about 2.4e-8 above 0.6.
    EXPECT_NEAR(fr.coulomb_force, 0.6, 1e-7);
    EXPECT_NEAR(fr.stiction_force, 1.0, 1e-7);
}

TEST_F(Frictionor, CoefficientsAndState) {
    configure(1000, 0.1f);
    EXPECT_DOUBLE_EQ(fr.half_period, 1 / 88200.0);
    const double b = 0.03;
    // K = -(b / (s2 b + 1)) * (s0 T / 2 + s1), here -(0.03 / 1.012) * (0.01134 + 0.1) = -0.0033.
    // The float literals matter, since the parameters are stored as floats and a double 0.1 or 0.4
    // would miss the comparison.
    EXPECT_DOUBLE_EQ(fr.K, -(b / (0.4f * b + 1)) * (1000 / 88200.0 + 0.1f));
    // A 1x1 matrix has no velocity row, so reading that entry posts the text and yields 0, which
    // then becomes b2.
    matrix* small = matrix_new(1, 1);
    frictionor_update_coeffs(&fr, A, small, fs);
    EXPECT_EQ(reports_take(), std::vector<std::string>{"nonexistent entry!"});
    EXPECT_EQ(fr.b2, 0);
    matrix_free(small);
    frictionor_set_state(&fr, 0.5, 0);
    EXPECT_EQ(reports_take(), std::vector<std::string>{"frictionor: state set to 0.500000, 0.000000"});
}

TEST_F(Frictionor, NoContactGivesNoForceAndNoDraw) {
    for (float N : {0.0f, -1.0f, NAN}) {
        on_fresh_stream([&] {
            frictionor_set(&fr, 1000, 0.1f, 0.4f, 0.3f, 0.5f, 0.7f, 0.1f, N, 1);
            // A state and forces other than 0 beforehand show that the call really clears the
            // bristles and writes both outputs, instead of returning early and leaving old values.
            fr.z = 0.3;
            fr.zdot = 2;
            double F1 = 1, F2 = 1;
            frictionor_force(&fr, 0.1, 0.9, &F1, &F2);
            EXPECT_EQ(F1, 0);
            EXPECT_EQ(F2, 0);
            EXPECT_EQ(fr.z, 0);
            EXPECT_EQ(fr.zdot, 0);
            // 41 is the first number of a fresh stream, so getting it here proves that the force
            // call took none. An extra draw would shift the random numbers of everything that
            // shares the stream.
            EXPECT_EQ(korvel::random15::draw(), 41);
        });
    }
}

TEST_F(Frictionor, RestGivesNoForce) {
    configure(1000, 0.1f);
    double F1 = 1, F2 = 1;
    frictionor_force(&fr, 0, 0, &F1, &F2);
    EXPECT_EQ(F1, 0);
    EXPECT_EQ(F2, 0);
}

TEST_F(Frictionor, StickingMatchesLinearClosedForm) {
    configure(1000, 0.1f);
    // Both signs are tried, and each solve starts from rest because sticking_force assumes no
    // earlier deflection.
    for (double dv : {1e-3, -2e-3, 5e-3}) {
        fr.z = 0;
        fr.zdot = 0;
        double F1, F2;
        frictionor_force(&fr, 0.2, 0.2 + dv, &F1, &F2);
        EXPECT_NEAR(F1, sticking_force(dv), 1e-12) << dv;
        EXPECT_EQ(F2, -F1);
        EXPECT_LT(std::fabs(fr.z), 0.7 * fr.coulomb_force / 1000) << "stays below break-away";
    }
}

TEST_F(Frictionor, SlidingMatchesCoulombClosedForm) {
    // Fast sliding with the bristles beyond the steady-state deflection: the adhesion map is 1
    // and the bristle law w = v (1 - z / zss) is a quadratic in w. A zero Stribeck velocity gives
    // the same Coulomb limit at any speed.
    for (float vs : {0.001f, 0.0f}) {
        configure(1000, vs);
        const double dv = 0.5, zt = 1e-3;
        fr.z = zt;
        fr.zdot = 0;
        double F1, F2;
        frictionor_force(&fr, 0, dv, &F1, &F2);
        const double b = fr.b1 + fr.b2, s0 = 1000, s2 = fr.viscous_friction, K = fr.K, T2 = fr.half_period;
        // The starting deflection already pushes back: with dv = 0.5 it takes off 1000 * 0.03 *
        // 1e-3 = 0.03, leaving vt = 0.47 / 1.012 = 0.464.
        const double vt = (dv - s0 * b * zt) / (s2 * b + 1);
        // Steady-state deflection at the Coulomb limit, 0.6 / 1000 = 6e-4. The starting 1e-3 lies
        // beyond it, so the bristles relax and w comes out negative.
        const double a = fr.coulomb_force / s0;
        // Putting v = K w + vt and z = T2 w + zt into a w = v (a - z) and collecting the powers of
        // w gives these three coefficients.
        const double qa = K * T2, qb = a - K * (a - zt) + vt * T2, qc = -vt * (a - zt);
        const double r1 = (-qb + std::sqrt(qb * qb - 4 * qa * qc)) / (2 * qa);
        const double r2 = (-qb - std::sqrt(qb * qb - 4 * qa * qc)) / (2 * qa);
        // The leading coefficient is tiny (about -3.7e-8), which throws one root out to around
        // 16000. The physical one is the smaller in magnitude, about -0.31.
        const double w = std::fabs(r1) < std::fabs(r2) ? r1 : r2;
        const double expected = fr.bristle_damping * w + s0 * (T2 * w + zt) + s2 * (K * w + vt);
        EXPECT_NEAR(F1, expected, 1e-9 * std::fabs(expected)) << vs;
        EXPECT_NEAR(fr.zdot, w, 1e-9 * std::fabs(w));
        EXPECT_TRUE(reports_take().empty());
    }
}

TEST_F(Frictionor, WithoutStiffnessTheRateFollowsTheSlide) {
    configure(0, 0.1f);
    // The speeds reach 20 times the Stribeck velocity. Without stiffness the linear form still has
    // to hold there, whereas stiff bristles would have gone over to sliding.
    for (double dv : {1e-3, 0.3, -2.0}) {
        fr.z = 0;
        fr.zdot = 0;
        double F1, F2;
        frictionor_force(&fr, 0, dv, &F1, &F2);
        EXPECT_NEAR(F1, sticking_force(dv), 1e-12) << dv;
    }
    EXPECT_TRUE(reports_take().empty());
}

TEST_F(Frictionor, DegenerateAndNonFiniteGiveNoForce) {
    struct {
        float dynamic, stat;
        double v1, v2;
    } cases[] = {
        {0, 0, 0, 0.4},        // no friction at all: no steady-state deflection
        {0.3f, 0, 0, 0},       // no static friction at rest
        {0, 0.5f, 0, 50},      // no dynamic friction, sliding fast
        {0.3f, 0.5f, NAN, 0},  // a velocity that is not a number
        {0.3f, 0.5f, 0, INFINITY},
    };
    for (auto& c : cases) {
        configure(1000, 0.1f, c.dynamic, c.stat);
        // Each round starts from the state the previous one left, so a NaN or a stray deflection
        // kept in z or zdot would show up in the second or third.
        for (int n = 0; n < 3; ++n) {
            double F1 = 1, F2 = 1;
            frictionor_force(&fr, c.v1, c.v2, &F1, &F2);
            EXPECT_EQ(F1, 0);
            EXPECT_EQ(F2, 0);
            EXPECT_EQ(fr.z, 0);
            EXPECT_EQ(fr.zdot, 0);
        }
        EXPECT_TRUE(reports_take().empty());
        // A sound input afterwards is solved as usual.
        double F1, F2;
        // Any state spoiled by the cases above would carry over into this solve. Only finiteness
        // is asked for, as the friction levels differ from case to case.
        frictionor_force(&fr, 0, 1e-3, &F1, &F2);
        EXPECT_TRUE(std::isfinite(F1));
    }
}

TEST_F(Frictionor, MissingFrictionLevelNeverWarnsWhileBowing) {
    // With one friction level at 0 the bristle law has no solution near rest (or when sliding
    // fast): those samples give no force, and no sample posts the convergence warning.
    for (auto [dynamic, stat] : {std::pair{0.3f, 0.0f}, std::pair{0.0f, 0.5f}}) {
        configure(10000, 0.1f, dynamic, stat);
        for (int n = 0; n < 20000; ++n) {
            // A slow swing of 0.2 with a fast ripple of 1e-3 on top. The 20000 samples cover about
            // three slow periods, so the speed passes through rest again and again, with the
            // ripple giving several sign changes around it.
            const double dv = 0.2 * std::sin(n * 0.001) + 1e-3 * std::sin(n * 0.37);
            double F1, F2;
            frictionor_force(&fr, 0, dv, &F1, &F2);
            ASSERT_TRUE(std::isfinite(F1)) << n;
            EXPECT_EQ(F2, -F1);
        }
        EXPECT_EQ(reports_take(), std::vector<std::string>{}) << dynamic << " " << stat;
    }
}

TEST_F(Frictionor, NonConvergingSolvePostsItsWarningEverySample) {
    // Stiff bristles dragged fast from rest: the Newton steps run out without meeting the stop
    // rule. The warning goes to the plain console at every such sample; the last iterate is used.
    configure(1e6f, 0.001f);
    const std::string warning =
        "\n            frictionor: WARNING! @@@@@@@@@@@@@@@@@@@@ N-R is not converging!!! "
        "@@@@@@@@@@@@@@@@@@@@\n";
    on_fresh_stream([&] {
        for (int n = 0; n < 2; ++n) {
            // Without this reset the second solve would start from the first one's last iterate
            // and no longer be the same hard case.
            fr.z = 0;
            fr.zdot = 0;
            double F1, F2;
            frictionor_force(&fr, 0, 0.3, &F1, &F2);
            EXPECT_EQ(reports_take(), std::vector<std::string>{warning}) << n;
            EXPECT_TRUE(std::isfinite(F1));
            EXPECT_EQ(F2, -F1);
            // Exact equality holds because the trapezoidal update starts from z = 0 and zdot = 0,
            // leaving only the new rate's half. State and rate have to agree even when the
            // iteration was cut short.
            EXPECT_EQ(fr.z, fr.half_period * fr.zdot);
            EXPECT_NE(fr.zdot, 0);
        }
        // 6334 is the third number of a fresh stream, so the two samples used exactly two, however
        // many Newton steps they ran.
        EXPECT_EQ(korvel::random15::draw(), 6334) << "one noise draw per sample";
    });
}

// The two bodies' responses add up to 4e-7 in displacement and 0.012 in velocity. The update
// stores the negated sums as K1 and K2, because a contact force lowers both the compression and
// the closing speed.
struct impact_fixture : ::testing::Test {
    impactor imp{};
    matrix* A = response(1e-7, 0.01);
    matrix* B = response(3e-7, 0.002);
    void configure(float k, float alpha, float lambda) {
        impactor_set(&imp, k, alpha, lambda);
        impactor_update_coeffs(&imp, A, B);
        reports_take();
    }
    void TearDown() override {
        matrix_free(A);
        matrix_free(B);
        reports_take();
    }
};

using Impactor = impact_fixture;

// The stiffness is treated more strictly than the other two: k = 0 posts its text, while alpha = 0
// and lambda = 0 pass silently. NaN counts as negative for all three.
TEST_F(Impactor, ParameterChecks) {
    struct {
        float k, alpha, lambda;
        std::vector<std::string> texts;
    } cases[] = {
        {0, 1, 1, {"impactor: k < 0 ?!! ...forcing to 0."}},
        {-1,
         -1,
         -1,
         {"impactor: k < 0 ?!! ...forcing to 0.", "impactor: alpha < 0 ?!! ...forcing 0.",
          "impactor: lambda < 0 ?!! ...forcing to 0."}},
        {NAN,
         NAN,
         NAN,
         {"impactor: k < 0 ?!! ...forcing to 0.", "impactor: alpha < 0 ?!! ...forcing 0.",
          "impactor: lambda < 0 ?!! ...forcing to 0."}},
        {1e5f, 0, 0, {}},
    };
    for (auto& c : cases) {
        impactor_set(&imp, c.k, c.alpha, c.lambda);
        EXPECT_EQ(reports_take(), c.texts);
        // Written with >= so that a NaN left in any field fails too.
        EXPECT_TRUE(imp.k >= 0 && imp.alpha >= 0 && imp.lambda >= 0);
    }
    impactor_update_coeffs(&imp, A, B);
    EXPECT_DOUBLE_EQ(imp.K1, -4e-7);
    EXPECT_DOUBLE_EQ(imp.K2, -0.012);
}

TEST_F(Impactor, ApartGivesNoForce) {
    configure(1e5f, 1.5f, 0.5f);
    // A compression of exactly 0 still counts as apart, even while the bodies close in at speed 1.
    for (double dx : {0.0, -1e-3}) {
        double F1 = 1, F2 = 1;
        impactor_force(&imp, 0.2, 0.2 + dx, 0, 1, &F1, &F2);
        EXPECT_EQ(F1, 0);
        EXPECT_EQ(F2, 0);
        EXPECT_EQ(imp.last_force, 0);
    }
}

TEST_F(Impactor, LinearAndDepthFreeLawsInClosedForm) {
    const double dx = 2e-4, dv = 0.3;
    configure(1e6f, 1, 0);
    double F1, F2;
    impactor_force(&imp, 0, dx, 0, dv, &F1, &F2);
    const double k = imp.k;
    // With exponent 1 and no damping, F = k (K1 F + dx) solves directly: 1e6 * 2e-4 = 200 over 1 +
    // 0.4 gives about 142.9.
    EXPECT_NEAR(F1, k * dx / (1 - k * imp.K1), 1e-9 * F1);
    EXPECT_EQ(F2, -F1);
    EXPECT_EQ(imp.last_force, F1);
    configure(50, 0, 20);
    impactor_force(&imp, 0, dx, 0, dv, &F1, &F2);
    // With exponent 0 the depth drops out, so F = k + lambda (K2 F + dv), here (50 + 20 * 0.3) /
    // (1 + 20 * 0.012) = 56 / 1.24, about 45.2.
    EXPECT_NEAR(F1, (imp.k + imp.lambda * dv) / (1 - imp.lambda * imp.K2), 1e-9 * F1);
}

// Root of the Hunt-Crossley law by bisection over the compressions that stay positive.
double bisected_force(const impactor& imp, double dx, double dv, double lo, double hi) {
    // The force the law yields at a trial F, minus F itself; its zero is the solution. The caller
    // has to choose lo and hi so that the sign changes once between them.
    auto g = [&](double F) {
        const double x = imp.K1 * F + dx;
        return (imp.k + imp.lambda * (imp.K2 * F + dv)) * std::pow(x, static_cast<double>(imp.alpha)) - F;
    };
    // 200 halvings go well past the resolution of a double, so the bracket has collapsed onto the
    // root before the loop ends.
    for (int n = 0; n < 200; ++n) {
        const double mid = 0.5 * (lo + hi);
        (g(mid) > 0) == (g(lo) > 0) ? lo = mid : hi = mid;
    }
    return 0.5 * (lo + hi);
}

TEST_F(Impactor, NonlinearLawAgainstBisection) {
    configure(3e8f, 1.5f, 2.0f);
    struct {
        double dx, dv;
    } cases[] = {{1e-4, 0.5}, {5e-4, -0.1}, {2e-3, 2.0}};
    for (auto& c : cases) {
        double F1, F2;
        impactor_force(&imp, 0, c.dx, 0, c.dv, &F1, &F2);
        // The upper end is the force that would push the compression back to 0, such as 1e-4 /
        // 4e-7 = 250 in the first case. Beyond it x turns negative, and its power with exponent
        // 1.5 is NaN.
        const double expected = bisected_force(imp, c.dx, c.dv, 0, c.dx / -imp.K1);
        EXPECT_NEAR(F1, expected, 1e-7 * std::fabs(expected) + 1e-9) << c.dx;
    }
}

TEST_F(Impactor, FastSeparationPulls) {
    configure(1e6f, 1, 1e5f);
    double F1, F2;
    // At F = 0 the law's first factor is 1e6 + 1e5 * -30 = -2e6, which makes the force negative.
    // This law lets damping pull the bodies together; the linear impact further down cuts such a
    // force to 0.
    const double dx = 1e-4, dv = -30;
    impactor_force(&imp, 0, dx, 0, dv, &F1, &F2);
    EXPECT_LT(F1, 0);
    EXPECT_EQ(F2, -F1);
    // The bracket lies on the negative side: the residual is -200 at F = 0 and positive at -1e4.
    const double bisected = bisected_force(imp, dx, dv, -1e4, 0);
    EXPECT_NEAR(F1, bisected, 1e-7 * std::fabs(bisected));
}

TEST_F(Impactor, NonFiniteInputGivesNoForce) {
    configure(1e6f, 1.5f, 1);
    for (double bad : {NAN, INFINITY}) {
        double F1 = 1, F2 = 1;
        impactor_force(&imp, 0, 1e-4, 0, bad, &F1, &F2);
        EXPECT_EQ(F1, 0);
        EXPECT_EQ(F2, 0);
        EXPECT_EQ(imp.last_force, 0);
    }
}

// The square root taken for the Hertzian exponent against std::pow, to the bit: at random
// compressions over the whole range, at ones whose root lies as close to a rounding boundary as a
// double allows (where a careless shortcut rounds the other way), at the edges of the range it is
// taken in, and at other exponents.
TEST(ImpactPower, IsThePowerFunctionToTheBit) {
    std::mt19937_64 draw(7);
    // The span reaches down into the subnormals (below 2^-1022) and up to just short of overflow.
    std::uniform_real_distribution<double> octave(-1060, 1020);
    std::vector<double> xs = {0x1p-960,  std::nextafter(0x1p-960, 0.0),
                              0x1p960,   std::nextafter(0x1p960, INFINITY),
                              0x1p-1074, 1e-300,
                              1.0,       2.0,
                              4.0,       DBL_MAX,
                              INFINITY};
    for (int n = 0; n < 400000; ++n) {
        const double x = std::exp2(octave(draw));
        xs.push_back(x);
        // Just above and below the square of the midpoint between sqrt(x) and the next double.
        const double s = std::sqrt(x);
        // The midpoint of two neighbouring doubles needs one bit more than a double holds, hence
        // the long double.
        const long double mid = (static_cast<long double>(s) + std::nextafter(s, INFINITY)) / 2;
        const double near = static_cast<double>(mid * mid);
        xs.push_back(near);
        xs.push_back(std::nextafter(near, 0.0));
        xs.push_back(std::nextafter(near, INFINITY));
    }
    // The last exponent is the double next above 0.5. It must not be taken for 0.5, so the
    // shortcut needs an exact comparison.
    for (double exponent : {0.5, 0.25, 0.0, 1.0, 0.5000000000000001}) {
        int differing = 0;
        for (double x : xs)
            if (x > 0 && !korvel::test::same_bits(impactor_power(x, exponent), std::pow(x, exponent)) &&
                ++differing < 5)
                ADD_FAILURE() << "x " << x << " exponent " << exponent;
        // Only the first four differences of each exponent are printed above, but the count covers
        // them all.
        EXPECT_EQ(differing, 0) << exponent;
    }
}

// The solve against its transcription with a power function call at every step, to the bit, over
// stiffnesses, exponents, damping and the compressions and speeds of soft touches to hard blows.
TEST_F(Impactor, SolveIsTheTranscriptionToTheBit) {
    const float stiffnesses[] = {1e3f, 1e5f, 3e8f};
    const float exponents[] = {1.0f, 1.3f, 1.5f, 2.0f, 2.5f};
    const float dampings[] = {0.0f, 0.05f, 2.0f};
    std::mt19937_64 draw(11);
    std::uniform_real_distribution<double> depth(-9, -2), speed(-3, 3);
    for (float k : stiffnesses)
        for (float alpha : exponents)
            for (float lambda : dampings) {
                configure(k, alpha, lambda);
                // Copied after configure, so both solvers start with equal coefficients and equal
                // last_force. Neither is reset within the 2000 solves, so a difference in carried
                // state would reach the later ones.
                impactor reference = imp;
                for (int n = 0; n < 2000; ++n) {
                    // Drawing the exponent evenly spreads the depths over every decade from 1e-9
                    // to 1e-2; drawing the depth itself would leave the soft touches almost
                    // untested.
                    const double dx = std::pow(10.0, depth(draw)), dv = speed(draw);
                    double F1, F2, R1, R2;
                    impactor_force(&imp, 0.01, 0.01 + dx, 0.2, 0.2 + dv, &F1, &F2);
                    korvel::test::transcribed_impact_force(&reference, 0.01, 0.01 + dx, 0.2, 0.2 + dv, &R1, &R2);
                    ASSERT_TRUE(korvel::test::same_bits(F1, R1) && korvel::test::same_bits(F2, R2) &&
                                korvel::test::same_bits(imp.last_force, reference.last_force))
                        << k << " " << alpha << " " << lambda << " dx " << dx << " dv " << dv;
                }
            }
}

struct linear_fixture : ::testing::Test {
    linpactor lin{};
    // A body that does not respond to force. With it on both sides the common divisor is 1, and C1
    // and C2 equal k and r.
    matrix* zero = matrix_new(2, 1);
    void TearDown() override {
        matrix_free(zero);
        reports_take();
    }
};

using Linpactor = linear_fixture;

TEST_F(Linpactor, ParameterChecks) {
    reports_take();
    struct {
        float k, r;
        std::vector<std::string> texts;
    } cases[] = {
        {0, 0.5f, {}},
        {-1, -1, {"linpactor: elasticity k <= 0 ?!! ...is set to 0!", "linpactor: friction r < 0 ?!! ...is set to 0!"}},
        {NAN,
         NAN,
         {"linpactor: elasticity k <= 0 ?!! ...is set to 0!", "linpactor: friction r < 0 ?!! ...is set to 0!"}},
    };
    for (auto& c : cases) {
        linpactor_set(&lin, c.k, c.r);
        EXPECT_EQ(reports_take(), c.texts);
        // NaN > 0 is false, so this expects 0 for the NaN case as well as for the negative one.
        // Here k = 0 is accepted without a text, unlike in the nonlinear impact.
        EXPECT_EQ(lin.k, c.k > 0 ? c.k : 0.0f);
    }
}

TEST_F(Linpactor, CoefficientsAndOverflow) {
    const std::string forcing = "Forcing C1 and C2 to 0.";
    matrix* huge = response(1e6, 0);
    matrix* bad = response(NAN, 0);
    struct {
        float k, r;
        const matrix* A;
        std::vector<std::string> texts;
        double C1, C2;
    } cases[] = {
        {2000, 0.5f, zero, {}, 2000, 0.5},
        {0,
         0.5f,
         zero,
         {"Overflow of internal parameters of linear impact interactor: C1, C2 = 0.000000, 0.500000.", forcing},
         0,
         0},
        {2000,
         0,
         zero,
         {"Overflow of internal parameters of linear impact interactor: C1, C2 = 2000.000000, 0.000000.", forcing},
         0,
         0},
        {1e4f,
         1,
         huge,
         {"Overflow of internal parameters of linear impact interactor: C = 10000000001.000000.", forcing},
         0,
         0},
    };
    // C = 1 + k * (sum of displacement responses) + r * (sum of velocity responses), so the huge
    // matrix gives 1 + 1e4 * 1e6 = 10000000001. A 0 in just one of C1 and C2 also forces both to
    // 0.
    for (auto& c : cases) {
        linpactor_set(&lin, c.k, c.r);
        // The setter may post texts of its own; they are dropped so that only those of the update
        // are compared.
        reports_take();
        linpactor_update_coeffs(&lin, c.A, zero);
        EXPECT_EQ(reports_take(), c.texts);
        EXPECT_EQ(lin.C1, c.C1);
        EXPECT_EQ(lin.C2, c.C2);
    }
    linpactor_set(&lin, 2000, 0.5f);
    linpactor_update_coeffs(&lin, bad, zero);
    const std::vector<std::string> texts = reports_take();
    ASSERT_EQ(texts.size(), 2u);
    // Only the text before the number is compared, because the printed form of NaN differs between
    // C libraries.
    EXPECT_EQ(texts[0].rfind("Overflow of internal parameters of linear impact interactor: C = ", 0), 0u);
    EXPECT_EQ(texts[1], forcing);
    EXPECT_EQ(lin.C1, 0);
    EXPECT_EQ(lin.C2, 0);
    matrix_free(huge);
    matrix_free(bad);
}

TEST_F(Linpactor, ForceLaw) {
    matrix* A = response(1e-7, 0.01);
    linpactor_set(&lin, 1e5f, 3);
    linpactor_update_coeffs(&lin, A, A);
    // The matrix serves as both bodies, so its entries count twice: 0.02 + 1 + 0.06 = 1.08. The
    // first force below is then about 92.59 + 0.56 = 93.15.
    const double C = (2e-7 * 1e5 + 1) + 0.02 * 3;
    EXPECT_DOUBLE_EQ(lin.C1, 1e5 / C);
    EXPECT_DOUBLE_EQ(lin.C2, 3 / C);
    double F1, F2;
    linpactor_force(&lin, 0, 1e-3, 0, 0.2, &F1, &F2);
    EXPECT_DOUBLE_EQ(F1, lin.C1 * 1e-3 + lin.C2 * 0.2);
    EXPECT_EQ(F2, -F1);
    // Separating faster than the spring pushes: no pull.
    linpactor_force(&lin, 0, 1e-5, 0, -5, &F1, &F2);
    EXPECT_EQ(F1, 0);
    EXPECT_EQ(F2, 0);
    linpactor_force(&lin, 0, 0, 0, 0, &F1, &F2);
    EXPECT_EQ(F1, 0);
    // The sign of the zero tells two paths apart. At rest F2 is formed as -F1 and becomes -0,
    // while the NaN input below gets a plain +0.
    EXPECT_TRUE(std::signbit(F2));
    linpactor_force(&lin, 0, NAN, 0, 0, &F1, &F2);
    EXPECT_EQ(F1, 0);
    EXPECT_FALSE(std::signbit(F2));
    matrix_free(A);
}

}  // namespace

// Friction interactor: parameter checks, coefficients and the Newton-Raphson bristle solve.
#include "solid/frictionor.h"

#include <algorithm>
#include <cmath>

#include "core/random15.h"
#include "core/report.h"

namespace {

constexpr double pi = 3.141592653589793;

// A parameter that is negative, or not a number, is refused.
float non_negative(float value, const char* message) {
    if (!(value >= 0)) {
        korvel::report::post("%s", message);
        return 0;
    }
    return value;
}

void no_force(frictionor* fr, double* F1, double* F2) {
    *F1 = 0;
    *F2 = 0;
    fr->zdot = 0;
    fr->z = 0;
}

}  // namespace

void frictionor_set(frictionor* fr, float bristle_stiffness, float bristle_damping, float viscous_friction,
                    float dynamic_friction, float static_friction, float break_away, float stribeck_velocity,
                    float normal_force, float noise_coefficient) {
    fr->bristle_stiffness = non_negative(bristle_stiffness, "frictionor: bristle stiffness < 0 ?!! ...is set to 0!");
    fr->bristle_damping = non_negative(bristle_damping, "frictionor: bristle damping < 0 ?!! ...is set 0!");
    fr->viscous_friction =
        non_negative(viscous_friction, "frictionor: viscous bristle friction < 0 ?!! ...is set to 0!");
    fr->dynamic_friction =
        non_negative(dynamic_friction, "frictionor: dynamic friction coeff. < 0 ?!! ...is set to 0!");
    fr->static_friction = non_negative(static_friction, "frictionor: static friction coefficient < 0 ?!! ...is set 0!");
    fr->break_away = non_negative(break_away, "frictionor: break-away coefficient < 0 ?!! ...is set to 0!");
    fr->stribeck_velocity = non_negative(stribeck_velocity, "frictionor: Stribeck velocity < 0 ?!! ...is set to 0!");
    fr->noise_coefficient = non_negative(noise_coefficient, "frictionor: noise coefficient < 0 ?!! ...is set to 0!");
    fr->normal_force = normal_force;
    if (!(normal_force >= 0)) {
        fr->coulomb_force = 0;
        fr->stiction_force = 0;
    } else {
        fr->coulomb_force = static_cast<double>(fr->dynamic_friction) * normal_force;
        fr->stiction_force = static_cast<double>(normal_force) * fr->static_friction;
    }
}

void frictionor_update_coeffs(frictionor* fr, const matrix* A, const matrix* B, float fs) {
    fr->half_period = 1 / (static_cast<double>(fs) * 2);
    fr->b1 = matrix_get(A, 1, 0);
    fr->b2 = matrix_get(B, 1, 0);
    const double b = fr->b1 + fr->b2;
    const double s2 = fr->viscous_friction;
    fr->K = -(b / (s2 * b + 1)) * (static_cast<double>(fr->bristle_stiffness) * fr->half_period + fr->bristle_damping);
}

void frictionor_set_state(frictionor* fr, double z, double zdot) {
    fr->z = z;
    fr->zdot = zdot;
    korvel::report::post("frictionor: state set to %f, %f", z, zdot);
}

bool frictionor_state_finite(const frictionor* fr) { return std::isfinite(fr->z) && std::isfinite(fr->zdot); }

void frictionor_clear_state(frictionor* fr) {
    fr->z = 0;
    fr->zdot = 0;
}

double frictionor_sign(double value) { return value >= 0 ? 1 : -1; }

void frictionor_force(frictionor* fr, double v1, double v2, double* F1, double* F2) {
    const double N = fr->normal_force;
    if (!(N > 0)) {
        no_force(fr, F1, F2);
        return;
    }
    const double s0 = fr->bristle_stiffness, s1 = fr->bristle_damping, s2 = fr->viscous_friction;
    const double c = fr->coulomb_force, s = fr->stiction_force;
    const double T2 = fr->half_period, vs = fr->stribeck_velocity, ba = fr->break_away;
    const double K = fr->K;

    const double b = fr->b2 + fr->b1;
    const double zt = T2 * fr->zdot + fr->z;
    const double vt = ((v2 - v1) - s0 * b * zt) / (s2 * b + 1);
    const double ds = s - c;
    // Without bristle stiffness the steady-state and break-away deflections are unbounded: the
    // adhesion map stays 0 and the bristle rate simply follows the sliding velocity.
    const bool stiff = s0 > 0;
    const double zba = stiff ? frictionor_sign(vt) * ba * c / s0 : 0;
    // The denominator of the steady-state slope does not change within the solve.
    const double vs_s0_vs = vs * s0 * vs;
    // The Stribeck curve lies between 0 and 1, and IEEE rounding is monotone, so the computed
    // steady-state deflection is at least this bound at every velocity (and, from single-precision
    // parameters, always finite). Where the bound keeps it away from 0, the adhesion map is known
    // to be 0 without the curve whenever the bristle deflection is against the velocity or within
    // both the break-away deflection and the bound.
    const double zss_low = stiff ? std::min(c, c + ds) / s0 : 0;
    const bool zss_bounded = stiff && zss_low * zss_low != 0;

    double w = fr->zdot;
    int steps = 0;
    bool done = false;
    while (!done) {
        const double v = K * w + vt;
        const double z = T2 * w + zt;
        double G, Gd;
        const double sg = frictionor_sign(v);
        if (zss_bounded && std::isfinite(v) && std::isfinite(z) &&
            (frictionor_sign(z) != sg || (!(std::fabs(zba) < std::fabs(z)) && std::fabs(z) < zss_low)) &&
            (!(vs > 0) || std::isfinite(std::fabs(sg * (-2) * v * ds) / vs_s0_vs))) {
            // The full law's terms would all be exactly 0 here (see below), the slope's bound
            // finite: the same v - w, without the curve.
            G = v - w;
            Gd = K - 1;
        } else if (stiff) {
            // A vanishing Stribeck velocity leaves the Coulomb level at every velocity.
            double E = 0, dE = 0;
            if (vs > 0) {
                const double q = v / vs;
                E = std::exp(-(q * q));
                dE = 1;
            }
            // Multiplying by the sign is exact, and so is negating: the same double, one step sooner.
            const double level = c + ds * E;
            const double zss = (sg > 0 ? level : -level) / s0;
            // No steady-state deflection: the bristle law has no solution to converge to.
            if (zss == 0) {
                no_force(fr, F1, F2);
                return;
            }
            const double dzss = dE != 0 ? sg * (-2) * v * ds * E / vs_s0_vs : 0;
            double alpha = 0, da_dz = 0, da_dv = 0;
            if (frictionor_sign(z) == sg) {
                if (std::fabs(zba) < std::fabs(z) && std::fabs(z) < std::fabs(zss)) {
                    const double a = pi * (z - (zss + zba) / 2) / (zss - zba);
                    alpha = (std::sin(a) + 1) / 2;
                    da_dz = (pi / 2) * std::cos(a) / (zss - zba);
                    da_dv = (pi / 2) * std::cos(a) * (zba - z) * dzss / ((zss - zba) * (zss - zba));
                } else if (std::fabs(z) >= std::fabs(zss)) {
                    alpha = 1;
                }
            }
            // Outside the transition the adhesion map and its slopes are exactly 0, and with
            // finite factors their terms are exactly 0 too: the law reduces to v - w, bit for bit.
            // A factor that is not finite keeps the full terms, whose NaN ends the solve.
            if (alpha == 0 && da_dz == 0 && da_dv == 0 && std::isfinite(v) && std::isfinite(z) && std::isfinite(zss) &&
                std::isfinite(dzss) && zss * zss != 0) {
                G = v - w;
                Gd = K - 1;
            } else if (alpha == 1 && da_dz == 0 && da_dv == 0 && std::isfinite(v) && std::isfinite(z)) {
                // Beyond the transition the map is exactly 1 and its slopes 0: with finite factors
                // the products by 1 and the added zeros change nothing, and the law loses them.
                G = (1 - z / zss) * v - w;
                Gd = K * (1 - (zss - v * dzss) * z / (zss * zss)) - T2 * v / zss - 1;
            } else {
                G = (1 - alpha * z / zss) * v - w;
                Gd = K * (1 - ((da_dv * v + alpha) * zss - alpha * v * dzss) * z / (zss * zss)) -
                     T2 * (da_dz * z + alpha) * v / zss - 1;
            }
        } else {
            G = v - w;
            Gd = K - 1;
        }
        const double step = G / Gd;
        w = w - step;
        ++steps;
        if (!std::isfinite(w)) {
            no_force(fr, F1, F2);
            return;
        }
        done = std::fabs(step) <= 1e-7 || steps >= frictionor_max_steps;
    }
    if (steps >= frictionor_max_steps) {
        // Without one of the two friction levels the steady-state deflection shrinks to nothing
        // at rest (no static friction) or when sliding fast (no dynamic friction): the adhesion
        // map jumps there and no bristle rate satisfies the law, so this sample gets no force
        // instead of a warning at every sample.
        if (s == 0 || c == 0) {
            no_force(fr, F1, F2);
            return;
        }
        korvel::report::post(
            "\n            frictionor: WARNING! @@@@@@@@@@@@@@@@@@@@ N-R is not converging!!! @@@@@@@@@@@@@@@@@@@@\n");
    }

    fr->zdot = w;
    fr->z = T2 * w + zt;
    const double v = K * w + vt;
    const int r = korvel::random15::draw();
    // Without noise the term is a zero whose sign is all it adds, and the root's sign is the
    // radicand's: the square root is left out of the sample's chain.
    const double radicand = frictionor_sign(v) * v * N;
    const double root =
        fr->noise_coefficient == 0 && std::isfinite(radicand) ? std::copysign(1.0, radicand) : std::sqrt(radicand);
    const double noise = (r / 32767.0 - 0.5) * fr->noise_coefficient * root;
    const double F = s1 * fr->zdot + s0 * fr->z + s2 * v + noise;
    if (!std::isfinite(F) || !std::isfinite(fr->z)) {
        no_force(fr, F1, F2);
        return;
    }
    *F1 = F;
    *F2 = -F;
}

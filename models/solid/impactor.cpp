// Nonlinear impact interactor: parameter checks, coefficients and the Newton-Raphson force solve.
#include "solid/impactor.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "core/report.h"

namespace {

// Within these bounds the residual of a square root below is free of underflow and overflow.
constexpr double root_floor = 0x1p-960;
constexpr double root_ceiling = 0x1p960;
// 2^27 + 1 splits a double into two halves whose products are exact.
constexpr double veltkamp_split = 134217729.0;

// Unit in the last place of a positive normal double.
double ulp_of(double s) {
    const double power_of_two = std::bit_cast<double>(std::bit_cast<std::uint64_t>(s) & 0x7ff0000000000000ull);
    return power_of_two * 0x1p-52;
}

}  // namespace

double impactor_power(double x, double exponent) {
    if (exponent == 0.5 && x >= root_floor && x <= root_ceiling) {
        const double s = std::sqrt(x);
        const double c = veltkamp_split * s;
        const double hi = c - (c - s);
        const double lo = s - hi;
        // x - s * s, to far better than the margin below; the exact root is s + r / 2s.
        const double r = ((x - hi * hi) - 2 * hi * lo) - lo * lo;
        if (std::fabs(r) < 0.9 * s * ulp_of(s)) return s;
    }
    return std::pow(x, exponent);
}

void impactor_set(impactor* imp, float k, float alpha, float lambda) {
    // Written so that a value that is not a number takes the refusing branch.
    if (!(k > 0)) {
        korvel::report::post("impactor: k < 0 ?!! ...forcing to 0.");
        k = 0;
    }
    imp->k = k;
    if (!(alpha >= 0)) {
        korvel::report::post("impactor: alpha < 0 ?!! ...forcing 0.");
        alpha = 0;
    }
    imp->alpha = alpha;
    if (!(lambda >= 0)) {
        korvel::report::post("impactor: lambda < 0 ?!! ...forcing to 0.");
        lambda = 0;
    }
    imp->lambda = lambda;
}

void impactor_update_coeffs(impactor* imp, const matrix* A, const matrix* B) {
    double gx, gv;
    response_sums(A, B, &gx, &gv);
    imp->K1 = -gx;
    imp->K2 = -gv;
}

void impactor_force(impactor* imp, double x1, double x2, double v1, double v2, double* F1, double* F2) {
    const double dx = x2 - x1;
    const double dv = v2 - v1;
    const double k = imp->k, lambda = imp->lambda, alpha = imp->alpha;
    const double exponent = imp->alpha - 1.0f;
    const double K1 = imp->K1, K2 = imp->K2;
    imp->last_force = 0;
    *F1 = 0;
    *F2 = 0;
    double F = 0;
    for (int steps = 0; steps < impactor_max_steps; ++steps) {
        const double x = K1 * F + dx;
        if (!(x > 0))  // apart, or a compression that is not a number: no force
            return;
        const double p = impactor_power(x, exponent);
        const double xa = p * x;
        const double a = k + lambda * (K2 * F + dv);
        const double G = a * xa - F;
        const double Gd = K1 * a * alpha * p + lambda * K2 * xa - 1;
        const double step = G / Gd;
        F = F - step;
        if (!std::isfinite(F)) return;
        if (std::fabs(step) <= 1e-7) break;
    }
    const double x = K1 * F + dx;
    if (!(x > 0)) return;
    imp->last_force = F;
    *F1 = F;
    *F2 = -F;
}

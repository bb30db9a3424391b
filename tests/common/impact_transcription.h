// Plain transcription of the impact solve with the power function called at every Newton step;
// the yardstick the solve must match to the bit.
#pragma once

#include <cmath>

#include "solid/impactor.h"

namespace korvel::test {

inline void transcribed_impact_force(impactor* imp, double x1, double x2, double v1, double v2, double* F1,
                                     double* F2) {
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
        if (!(x > 0)) return;
        const double p = std::pow(x, exponent);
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

}  // namespace korvel::test

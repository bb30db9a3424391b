// Linear impact interactor: parameter checks, coefficient derivation and the force law.
#include "solid/linpactor.h"

#include <cmath>

#include "core/report.h"

void linpactor_set(linpactor* lin, float k, float r) {
    // Written so that a value that is not a number takes the refusing branch.
    if (!(k >= 0)) {
        korvel::report::post("linpactor: elasticity k <= 0 ?!! ...is set to 0!");
        k = 0;
    }
    lin->k = k;
    if (!(r >= 0)) {
        korvel::report::post("linpactor: friction r < 0 ?!! ...is set to 0!");
        r = 0;
    }
    lin->r = r;
}

static bool outside(double value) { return !(value >= 1e-9 && value <= 1e9); }

void linpactor_update_coeffs(linpactor* lin, const matrix* A, const matrix* B) {
    double gx, gv;
    response_sums(A, B, &gx, &gv);
    const double C = (gx * lin->k + 1) + gv * lin->r;
    if (outside(std::fabs(C))) {
        korvel::report::post("Overflow of internal parameters of linear impact interactor: C = %f.", C);
        korvel::report::post("Forcing C1 and C2 to 0.");
        lin->C1 = 0;
        lin->C2 = 0;
        return;
    }
    const double C1 = lin->k / C;
    const double C2 = lin->r / C;
    if (outside(C1) || outside(C2)) {
        korvel::report::post("Overflow of internal parameters of linear impact interactor: C1, C2 = %f, %f.", C1, C2);
        korvel::report::post("Forcing C1 and C2 to 0.");
        lin->C1 = 0;
        lin->C2 = 0;
        return;
    }
    lin->C1 = C1;
    lin->C2 = C2;
}

void linpactor_force(const linpactor* lin, double x1, double x2, double v1, double v2, double* F1, double* F2) {
    const double F = lin->C1 * (x2 - x1) + lin->C2 * (v2 - v1);
    // A negative force means apart or separating; a force that is not finite is none either.
    if (F < 0 || !std::isfinite(F)) {
        *F1 = 0;
        *F2 = 0;
        return;
    }
    *F1 = F;
    *F2 = -F;
}

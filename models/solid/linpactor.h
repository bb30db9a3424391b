// Linear impact interactor: spring and damper contact with the force written explicitly.
#pragma once

#include "solid/matrix.h"

// Held inline in its owner's interaction record; no per-sample state.
struct linpactor {
    float k;    // elasticity
    float r;    // damping coefficient
    double C1;  // force per unit compression, k / C, or 0
    double C2;  // force per unit compression velocity, r / C, or 0
};

// Control thread; negative k or r become 0 with a post each.
void linpactor_set(linpactor* lin, float k, float r);
// Control thread; due after every change of k, r or either object's coefficients. Coefficients
// outside 1e-9 .. 1e9 (or not finite) disable the contact with a two-line warning.
void linpactor_update_coeffs(linpactor* lin, const matrix* A, const matrix* B);
// Audio thread; arithmetic only. No pull: a separating contact gives no force.
void linpactor_force(const linpactor* lin, double x1, double x2, double v1, double v2, double* F1, double* F2);

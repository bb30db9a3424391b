// Nonlinear impact interactor: Hunt-Crossley contact force solved within each sample.
#pragma once

#include "solid/matrix.h"

// Held inline in its owner's interaction record.
struct impactor {
    float k;       // stiffness
    float alpha;   // exponent of the compression
    float lambda;  // dissipation coefficient
    double K1;     // change of the compression per unit force within a sample
    double K2;     // change of the compression velocity per unit force within a sample
    double last_force;
};

inline constexpr int impactor_max_steps = 50;

// Control thread; k of 0 or below, negative alpha or lambda become 0 with a post each.
void impactor_set(impactor* imp, float k, float alpha, float lambda);
// Control thread; due whenever either object's coefficients change.
void impactor_update_coeffs(impactor* imp, const matrix* A, const matrix* B);
// Audio thread; std::pow(x, exponent) to the bit, for x > 0. The Hertzian exponent 1/2 (alpha 3/2)
// takes the square root, in about a third of the time, wherever that is provably the same double:
// the root is correctly rounded, and pow, whose error before its final rounding stays below 0.04
// of a unit in the last place, rounds the same way unless the exact root lies that close to a
// rounding boundary. Within 0.05 of a unit of one, and for x outside about 2^-960 .. 2^960, pow
// decides.
double impactor_power(double x, double exponent);
// Audio thread; no allocation, no post, no random draw. x2 carries the contact offset. The force
// may pull during fast separation; a solve that gives no finite force gives none.
void impactor_force(impactor* imp, double x1, double x2, double v1, double v2, double* F1, double* F2);

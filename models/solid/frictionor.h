// Friction interactor: elasto-plastic bristle contact solved implicitly within each sample.
#pragma once

#include "solid/matrix.h"

// Held inline in its owner's interaction record.
struct frictionor {
    float bristle_stiffness;  // sigma0
    float bristle_damping;    // sigma1
    float viscous_friction;   // sigma2
    float dynamic_friction;
    float static_friction;
    float break_away;  // sticking range as a fraction of the Coulomb deflection
    float stribeck_velocity;
    float normal_force;  // 0 or below: no contact
    float noise_coefficient;
    double b1;  // velocity response of object1 to a unit force at the contact
    double b2;  // same for object2
    double K;   // change of the sliding velocity per unit bristle rate
    double half_period;
    double coulomb_force;
    double stiction_force;
    double zdot;  // bristle rate of the last sample
    double z;     // bristle deflection of the last sample
};

inline constexpr int frictionor_max_steps = 50;

// Control thread; clamps negative parameters to 0 with a post each.
void frictionor_set(frictionor* fr, float bristle_stiffness, float bristle_damping, float viscous_friction,
                    float dynamic_friction, float static_friction, float break_away, float stribeck_velocity,
                    float normal_force, float noise_coefficient);
// Control thread; due whenever either object's coefficients change.
void frictionor_update_coeffs(frictionor* fr, const matrix* A, const matrix* B, float fs);
// Control thread; posts the new state.
void frictionor_set_state(frictionor* fr, double z, double zdot);
// Audio thread, at a block boundary; no post. The bristles' state, and their clearing to rest.
bool frictionor_state_finite(const frictionor* fr);
void frictionor_clear_state(frictionor* fr);
double frictionor_sign(double value);
// Audio thread; no allocation. One random draw per sample in contact; posts only when the
// solve runs out of steps. A sample whose solve gives no finite force gives no force at all
// and starts the bristles afresh.
void frictionor_force(frictionor* fr, double v1, double v2, double* F1, double* F2);

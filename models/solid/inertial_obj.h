// Point mass: a free striker that moves with its velocity and changes it only under force.
#pragma once

#include "solid/matrix.h"

struct inertial_obj {
    float mass;  // kilograms, at least 0.001 once set
    matrix* contact_matrix;
    double period;  // 1 / Fs, seconds
    double x_gain;  // displacement per unit force within a sample, T^2 / (4 m)
    double v_gain;  // velocity per unit force within a sample, T / (2 m)
    double x;
    double v;
    double f;  // the force of the last closing step
};

// Control thread; allocates. Every field 0; no point mass when memory runs out.
inertial_obj* inertial_obj_new();
// Control thread. A missing point mass is ignored.
int inertial_obj_free(inertial_obj* obj);
// Control thread; masses below 0.001 (and a mass that is not a number) become 0.001 with a post.
void inertial_obj_set_mass(inertial_obj* obj, float kilograms);
float inertial_obj_get_mass(const inertial_obj* obj);
void inertial_obj_set_state(inertial_obj* obj, double x, double v, double f);
void inertial_obj_update_coeffs(inertial_obj* obj, float fs);
matrix* inertial_obj_contact_matrix(const inertial_obj* obj);

// Audio thread; arithmetic only. One predict and one apply_force with the sample's total force.
void inertial_obj_predict(inertial_obj* obj);
void inertial_obj_apply_force(inertial_obj* obj, double force);
// Audio thread, at a block boundary; arithmetic only. Whether the state is finite, and the
// clearing to rest (x, v, f = 0).
bool inertial_obj_state_finite(const inertial_obj* obj);
void inertial_obj_clear_state(inertial_obj* obj);
double inertial_obj_displacement(const inertial_obj* obj);
double inertial_obj_velocity(const inertial_obj* obj);

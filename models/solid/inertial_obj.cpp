// Point mass: mass clamp, trapezoidal gains and the two-half sample step.
#include "solid/inertial_obj.h"

#include <cmath>
#include <cstdlib>

#include "core/report.h"

// Moves a point mass by the trapezoidal rule, splitting each sample around the contact solve.
// inertial_obj_predict advances the state with the previous force, then inertial_obj_apply_force
// adds the share of the new one. A new object is all zeros, so the mass must be set before
// inertial_obj_update_coeffs divides by it.
inertial_obj* inertial_obj_new() {
    auto* obj = static_cast<inertial_obj*>(std::calloc(1, sizeof(inertial_obj)));
    if (!obj) {
        korvel::report::post("Something wrong with creation of inertial object.");
        return nullptr;
    }
    obj->contact_matrix = matrix_new(2, 1);
    if (!obj->contact_matrix) {
        std::free(obj);
        return nullptr;
    }
    return obj;
}

int inertial_obj_free(inertial_obj* obj) {
    if (!obj) return 0;
    matrix_free(obj->contact_matrix);
    std::free(obj);
    return 0;
}

void inertial_obj_set_mass(inertial_obj* obj, float kilograms) {
    // The negated test also catches NaN. The gains keep the old mass until
    // inertial_obj_update_coeffs runs.
    if (!(static_cast<double>(kilograms) >= 0.001)) {
        korvel::report::post("inertial_obj_b: inertia <= 0 ?!! ...is set to minimum.");
        kilograms = 0.001f;
    }
    obj->mass = kilograms;
}

float inertial_obj_get_mass(const inertial_obj* obj) { return obj->mass; }

void inertial_obj_set_state(inertial_obj* obj, double x, double v, double f) {
    obj->x = x;
    obj->v = v;
    obj->f = f;
}

void inertial_obj_update_coeffs(inertial_obj* obj, float fs) {
    obj->period = 1 / static_cast<double>(fs);
    // The square is rounded to single precision: 44100 gives 1944809984, not 1944810000.
    const double S = static_cast<float>(static_cast<double>(fs) * fs);
    obj->x_gain = 0.25 / (S * obj->mass);
    obj->contact_matrix->row[0][0] = obj->x_gain;
    // For 1 kg at 1000 Hz, v_gain is 0.0005 and x_gain 2.5e-7.
    obj->v_gain = 0.5 / (static_cast<double>(obj->mass) * fs);
    obj->contact_matrix->row[1][0] = obj->v_gain;
}

matrix* inertial_obj_contact_matrix(const inertial_obj* obj) { return obj->contact_matrix; }

void inertial_obj_predict(inertial_obj* obj) {
    // Displacement goes first because it needs the velocity of the previous sample.
    obj->x = (obj->period * obj->v + obj->x) + obj->x_gain * obj->f;
    obj->v = obj->v_gain * obj->f + obj->v;
    obj->f = 0;
}

void inertial_obj_apply_force(inertial_obj* obj, double force) {
    obj->x = obj->x_gain * force + obj->x;
    obj->v = obj->v_gain * force + obj->v;
    // Replaced, not summed: a second call in one sample would add to x and v, but only its own
    // force would reach the next prediction.
    obj->f = force;
}

bool inertial_obj_state_finite(const inertial_obj* obj) {
    return std::isfinite(obj->x) && std::isfinite(obj->v) && std::isfinite(obj->f);
}

void inertial_obj_clear_state(inertial_obj* obj) { inertial_obj_set_state(obj, 0.0, 0.0, 0.0); }

double inertial_obj_displacement(const inertial_obj* obj) { return obj->x; }
double inertial_obj_velocity(const inertial_obj* obj) { return obj->v; }

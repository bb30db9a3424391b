// Waveguide string: two fractional delay lines meeting at one contact point, closed by a loss.
#pragma once

#include "solid/dline_a.h"
#include "solid/matrix.h"

inline constexpr int waveguide_line_length = 1024;

struct waveguide_obj {
    float contact_pos;  // fraction of the string, 0.01 .. 0.99
    float length;       // metres, 0.05 .. 2
    float tension;      // newtons, 1 .. 1000
    float mass;         // kilograms, 0.0005 .. 0.1
    float fs;           // sample rate in Hz
    matrix* contact_matrix;
    DLineA line1;  // its output is the wave arriving at the contact
    DLineA line2;  // its output returns through loss, filter and inversion
    loss_filter filter;
    double loss;
    double impedance;    // sqrt(tension * mass / length)
    double total_delay;  // loop delay in samples
    double x;
    double v;
    double wave1;
    double wave2;
    double force;
};

// Control thread; allocates. No string when memory runs out.
waveguide_obj* waveguide_obj_new(float fs);
// Control thread. A missing string is ignored.
int waveguide_obj_free(waveguide_obj* wg);
// Control thread; clamp with a warning, no allocation. The contact position re-splits the loop
// delay at once; the other three take effect at the next waveguide_obj_update_coeffs.
void waveguide_obj_set_contact_pos(waveguide_obj* wg, float pos);
void waveguide_obj_set_length(waveguide_obj* wg, float metres);
void waveguide_obj_set_tension(waveguide_obj* wg, float newtons);
void waveguide_obj_set_mass(waveguide_obj* wg, float kilograms);
void waveguide_obj_update_coeffs(waveguide_obj* wg);
void waveguide_obj_set_state(waveguide_obj* wg, double x, double v, double wave1, double wave2, double force);
matrix* waveguide_obj_contact_matrix(const waveguide_obj* wg);

// Audio thread; no allocation, no post.
void waveguide_obj_predict(waveguide_obj* wg);
void waveguide_obj_add_force(waveguide_obj* wg, double force);
void waveguide_obj_correct(waveguide_obj* wg);
// Audio thread, at a block boundary; no allocation, no post. Whether the string's state is
// finite: a non-finite value in a delay line reaches the contact within one loop delay, so the
// contact state answers for the lines without a scan of them. Clearing puts the string at rest,
// both lines and the loop filter included (a pass over both lines).
bool waveguide_obj_state_finite(const waveguide_obj* wg);
void waveguide_obj_clear_state(waveguide_obj* wg);
double waveguide_obj_displacement(const waveguide_obj* wg);
double waveguide_obj_velocity(const waveguide_obj* wg);

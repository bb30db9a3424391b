// Plain transcription of the modal sample step, one pass over the mode records per half-step and
// per readout; the yardstick the fused step must match to the bit and outrun.
#pragma once

#include <vector>

#include "core/random15.h"
#include "solid/modal_obj.h"

namespace korvel::test {

struct transcribed_mode {
    std::vector<float> weights;
    int switched_on;
    double c1, c2, c3, c4, c5, c6;
    double x, v, f;
};

struct transcribed_modal {
    int n_active = 0;
    float gain_factor = 0;
    std::vector<transcribed_mode> modes;
};

// Takes parameters, switch flags and coefficients from a resonator whose coefficients are set;
// the state stays the transcription's own. A smaller active count clears the modes above it, and
// a mode that the switch test turned off loses its state, as in the resonator.
inline void transcribed_load(transcribed_modal& t, const modal_obj* obj, bool after_switch_test) {
    const bool fresh = t.modes.empty();
    const int old_active = t.n_active;
    t.n_active = obj->n_active;
    t.gain_factor = obj->gain_factor;
    t.modes.resize(obj->n_modes);
    for (int i = 0; i < obj->n_modes; ++i) {
        transcribed_mode& m = t.modes[i];
        const bool cleared = fresh || (t.n_active != old_active && i >= t.n_active) ||
                             (after_switch_test && m.switched_on && !obj->switched_on[i]);
        if (cleared) m.x = m.v = m.f = 0;
        m.weights.resize(obj->n_picks);
        for (int j = 0; j < obj->n_picks; ++j) m.weights[j] = modal_obj_weight(obj, i, j);
        m.switched_on = obj->switched_on[i];
        m.c1 = obj->c1[i];
        m.c2 = obj->c2[i];
        m.c3 = obj->c3[i];
        m.c4 = obj->c4[i];
        m.c5 = obj->c5[i];
        m.c6 = obj->c6[i];
    }
}

inline void transcribed_predict(transcribed_modal& t) {
    const int r = korvel::random15::draw();
    const double d = (2 * (r % 2) - 1) * 1e-10;
    for (int i = 0; i < t.n_active; ++i) {
        transcribed_mode& m = t.modes[i];
        if (!m.switched_on) continue;
        const double x = m.x, v = m.v;
        m.x = m.c1 * x + m.c2 * v + m.c5 * m.f;
        m.v = m.c3 * x + m.c4 * v + m.c6 * m.f;
        m.f = d;
    }
}

inline void transcribed_add_force(transcribed_modal& t, int pick, double force) {
    for (int i = 0; i < t.n_active; ++i) {
        transcribed_mode& m = t.modes[i];
        if (m.switched_on)
            m.f = m.f + static_cast<double>(m.weights[pick]) * static_cast<double>(t.gain_factor) * force;
    }
}

inline void transcribed_correct(transcribed_modal& t) {
    for (int i = 0; i < t.n_active; ++i) {
        transcribed_mode& m = t.modes[i];
        if (!m.switched_on) continue;
        m.x = m.x + m.c5 * m.f;
        m.v = m.v + m.c6 * m.f;
    }
}

// The sum of one state field over the modes switched on, in mode order as the resonator sums.
inline double transcribed_sum(const transcribed_modal& t, double transcribed_mode::*field) {
    double sum = 0.0;
    for (int i = 0; i < t.n_active; ++i)
        if (t.modes[i].switched_on) sum = sum + t.modes[i].*field;
    return sum;
}

inline double transcribed_displacement(const transcribed_modal& t) { return transcribed_sum(t, &transcribed_mode::x); }

inline double transcribed_velocity(const transcribed_modal& t) { return transcribed_sum(t, &transcribed_mode::v); }

}  // namespace korvel::test

// Waveguide string: parameter clamps, loop delay and the two-half sample step.
#include "solid/waveguide_obj.h"

#include <cmath>
#include <cstdlib>

#include "core/report.h"

// Simulates a string as two delay lines that exchange travelling waves at a contact point. Once
// created, the record needs waveguide_obj_update_coeffs before the first sample, since impedance,
// loss and total_delay start at zero and the correcting half divides by impedance. Each sample
// then runs predict, any number of added forces, and correct. Predict reads the line outputs and
// correct feeds the lines, so the two halves must alternate.
waveguide_obj* waveguide_obj_new(float fs) {
    auto* wg = static_cast<waveguide_obj*>(std::calloc(1, sizeof(waveguide_obj)));
    if (!wg) return nullptr;
    wg->fs = fs;
    if (!DLineA_init(&wg->line1, waveguide_line_length) || !DLineA_init(&wg->line2, waveguide_line_length)) {
        waveguide_obj_free(wg);
        return nullptr;
    }
    loss_filter_init(&wg->filter);
    wg->contact_matrix = matrix_new(2, 1);
    if (!wg->contact_matrix) {
        waveguide_obj_free(wg);
        return nullptr;
    }
    wg->contact_pos = 0.12345679f;
    wg->length = 0.116f;
    wg->mass = 0.00138f;
    wg->tension = 700.0f;
    return wg;
}

int waveguide_obj_free(waveguide_obj* wg) {
    if (!wg) return 0;
    matrix_free(wg->contact_matrix);
    DLineA_free(&wg->line1);
    DLineA_free(&wg->line2);
    std::free(wg);
    return 0;
}

// The two delays add up to total_delay: position 0.25 with 100 samples asks for 75 in line1 and 25
// in line2. Moving the contact therefore leaves the loop delay, and so the pitch, unchanged.
static void split_delay(waveguide_obj* wg) {
    DLineA_set_delay(&wg->line1, (1 - static_cast<double>(wg->contact_pos)) * wg->total_delay);
    DLineA_set_delay(&wg->line2, static_cast<double>(wg->contact_pos) * wg->total_delay);
}

// Each bound test is written so that a value that is not a number fails the lower one.
void waveguide_obj_set_contact_pos(waveguide_obj* wg, float pos) {
    if (!(static_cast<double>(pos) >= 0.01)) {
        korvel::report::post(
            "wg: WARNING! Strike position across wg object should range from 0.01 to 0.99 -> setting to 0.01");
        pos = 0.01f;
    } else if (static_cast<double>(pos) > 0.99) {
        korvel::report::post(
            "wg: WARNING! Strike position across wg object should range from 0.01 to 0.99 -> setting to 0.99");
        pos = 0.99f;
    }
    wg->contact_pos = pos;
    split_delay(wg);
}

void waveguide_obj_set_length(waveguide_obj* wg, float metres) {
    if (!(static_cast<double>(metres) >= 0.05)) {
        korvel::report::post("wg: WARNING! String length should range from 0.05 to 2 meters -> setting to 0.05");
        metres = 0.05f;
    } else if (metres > 2.0f) {
        korvel::report::post("wg: WARNING! String length should range from 0.05 to 2 meters -> setting to 2.0");
        metres = 2.0f;
    }
    wg->length = metres;
}

void waveguide_obj_set_tension(waveguide_obj* wg, float newtons) {
    if (!(newtons >= 1.0f)) {
        korvel::report::post("wg: WARNING! String tension should range from 1 to 1000 N -> setting to 1");
        newtons = 1.0f;
    } else if (static_cast<double>(newtons) > 1000.0) {
        korvel::report::post("wg: WARNING! String tension should range from 1 to 1000 N -> setting to 1000");
        newtons = 1000.0f;
    }
    wg->tension = newtons;
}

void waveguide_obj_set_mass(waveguide_obj* wg, float kilograms) {
    if (!(static_cast<double>(kilograms) >= 0.0005)) {
        korvel::report::post("wg: WARNING! String mass should range from 0.0005 to 0.1 Kg -> setting to 0.0005");
        kilograms = 0.0005f;
    } else if (static_cast<double>(kilograms) > 0.1) {
        korvel::report::post("wg: WARNING! String mass should range from 0.0005 to 0.1 Kg -> setting to 0.1");
        kilograms = 0.1f;
    }
    wg->mass = kilograms;
}

void waveguide_obj_update_coeffs(waveguide_obj* wg) {
    // The quotient is rounded to single precision before the root, and the root again, although
    // impedance is stored as a double.
    const float q = static_cast<float>(static_cast<double>(wg->tension) * wg->mass / wg->length);
    wg->impedance = static_cast<float>(std::sqrt(static_cast<double>(q)));
    // Displacement and velocity change per unit force. These must match what waveguide_obj_correct
    // applies: dv = force / (2 * impedance), and dv / (2 * fs) for displacement.
    wg->contact_matrix->row[0][0] = 1 / (static_cast<double>(wg->fs) * 4 * wg->impedance);
    wg->contact_matrix->row[1][0] = 1 / (wg->impedance * 2);
    // The fundamental is the wave speed over twice the length.
    double f0 = wg->impedance * 0.5 / wg->mass;
    // The floor alters only delay and loss; impedance and the contact matrix keep the values the
    // parameters gave.
    if (f0 < 20) {
        korvel::report::post("wg: Minimum allowable pitch is 20 Hz... setting to 20 Hz\n");
        f0 = 20;
    }
    // With the default parameters f0 is about 1045.6 Hz, so at 44100 Hz the loop is about 42.18 -
    // 0.5 = 41.68 samples.
    wg->total_delay = wg->fs / f0 - 0.5;
    split_delay(wg);
    wg->loss = f0 * 5e-6 + 0.995;
    // Reached above 1000 Hz; the cap keeps this factor from amplifying the returning wave.
    if (wg->loss > 1) wg->loss = 1;
}

// Sets the contact values only, not the lines or the filter. The next predict overwrites both
// waves and the force, so only x and v carry past it.
void waveguide_obj_set_state(waveguide_obj* wg, double x, double v, double wave1, double wave2, double force) {
    wg->x = x;
    wg->v = v;
    wg->wave1 = wave1;
    wg->wave2 = wave2;
    wg->force = force;
}

matrix* waveguide_obj_contact_matrix(const waveguide_obj* wg) { return wg->contact_matrix; }

void waveguide_obj_predict(waveguide_obj* wg) {
    wg->wave1 = wg->line1.last_out;
    const double s = (wg->loss * wg->line2.last_out) * wg->filter.norm_gain;
    // The far end reflects with inverted sign.
    wg->wave2 = -loss_filter_step_scaled(&wg->filter, s);
    const double v_new = wg->wave1 + wg->wave2;
    // Trapezoidal rule: the mean of old and new velocity over one sample, so v must still hold the
    // old value here.
    wg->x = wg->x + (wg->v + v_new) / (2 * static_cast<double>(wg->fs));
    wg->v = v_new;
    wg->force = 0;
}

void waveguide_obj_add_force(waveguide_obj* wg, double force) { wg->force = wg->force + force; }

void waveguide_obj_correct(waveguide_obj* wg) {
    const double dv = wg->force / (2 * wg->impedance);
    // The end velocity rises by dv, which adds half a sample of dv to the trapezoid predict
    // already applied.
    wg->x = wg->x + dv / (2 * static_cast<double>(wg->fs));
    wg->v = wg->v + dv;
    // Each wave crosses the contact and gains dv; the one entering line1 is also inverted. With no
    // force the waves pass through unchanged.
    DLineA_process(&wg->line1, -(wg->wave2 + dv));
    DLineA_process(&wg->line2, wg->wave1 + dv);
}

bool waveguide_obj_state_finite(const waveguide_obj* wg) {
    // A finite value times zero is zero, while infinity or NaN gives NaN, which survives the sum
    // and fails the comparison. This relies on IEEE arithmetic.
    const double probe = wg->x * 0.0 + wg->v * 0.0 + wg->wave1 * 0.0 + wg->wave2 * 0.0 + wg->force * 0.0 +
                         wg->filter.state * 0.0 + wg->filter.out * 0.0 + wg->line1.last_in * 0.0 +
                         wg->line1.last_out * 0.0 + wg->line2.last_in * 0.0 + wg->line2.last_out * 0.0;
    return probe == 0.0;
}

void waveguide_obj_clear_state(waveguide_obj* wg) {
    DLineA_clear(&wg->line1);
    DLineA_clear(&wg->line2);
    wg->filter.state = 0;
    wg->filter.out = 0;
    waveguide_obj_set_state(wg, 0.0, 0.0, 0.0, 0.0, 0.0);
}

// Between predict and correct this reads the force-free prediction; after correct it includes the
// force.
double waveguide_obj_displacement(const waveguide_obj* wg) { return wg->x; }
double waveguide_obj_velocity(const waveguide_obj* wg) { return wg->v; }

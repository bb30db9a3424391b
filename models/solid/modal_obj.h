// Modal resonator: a bank of damped oscillators excited and observed at pickup points.
#pragma once

#include "solid/matrix.h"

// Parameters of one mode, single precision as the user sets them.
struct modal_mode {
    float freq;  // Hz
    float t_e;   // decay time in seconds
};

// The open-loop half of a sample is carried out lazily: predict only draws its dither, and the
// mode pass runs once, fused with the force inputs and the closing half (or earlier, when a
// readout needs the predicted state). Force inputs wait in a short queue until that pass.
inline constexpr int modal_force_queue = 4;

struct modal_obj {
    int n_modes;   // N, fixed at creation
    int n_active;  // modes 0 .. n_active - 1 are stepped, read and forced
    int n_picks;   // P, fixed at creation
    float freq_factor;
    float decay_factor;
    float gain_factor;
    modal_mode* modes;       // N records
    float* weights;          // weight of mode i at pickup j is weights[j * stride + i]
    matrix** pick_matrices;  // P response matrices, 2 by 1
    int* switched_on;        // N flags, 0 or 1
    int stride;              // N rounded up to a multiple of 4, the length of every per-mode array
    int first_off;           // lowest switched-off mode, N when all are on
    // Per-mode coefficients and state, one contiguous array each, so one pass walks them together.
    double* c1;
    double* c2;
    double* c3;
    double* c4;
    double* c5;
    double* c6;
    double* x;
    double* v;
    double* f;
    // Bookkeeping of the lazy sample step.
    int predict_pending;
    double dither;
    int n_queued;
    int queued_pick[modal_force_queue];
    double queued_gain[modal_force_queue];
    double queued_force[modal_force_queue];
    int sums_valid;  // sum_x and sum_v hold the readouts of the current state
    double sum_x;
    double sum_v;
    void* block;  // the one allocation behind the per-mode arrays
    // The fused loop's look-ahead: the open-loop half of the next sample as modal_obj_correct_ahead
    // worked it out from the state it left, with its readouts. Only a cache: x, v and f always
    // hold the state, and any change of state, coefficients, switches or active count drops it.
    double* x_ahead;
    double* v_ahead;
    int ahead_valid;
    double ahead_sum_x;
    double ahead_sum_v;
    // After x_ahead and v_ahead, the block holds each pickup's weights times the gain they were
    // last scaled by, widened (P rows laid out as the weights), then those P gains: the product
    // every force input at that pickup with that gain starts from, so the fused pass does not
    // form it again per sample. The setters keep it in step with the weights and the gain factor.
    double* ahead_block;
};

// Control thread; allocates. No resonator for fewer than 1 mode or pickup, for sizes whose tables
// would take more than 1 GiB, or when memory runs out. All parameters 0, all modes active and switched off.
modal_obj* modal_obj_new(int n_modes, int n_picks);
// Control thread. A missing resonator is ignored.
int modal_obj_free(modal_obj* obj);

// Control thread; no allocation. None of the setters recomputes coefficients.
void modal_obj_set_base(modal_obj* obj, float freq_factor, float decay_factor, float gain_factor);
void modal_obj_set_freq(modal_obj* obj, int mode, float value);
void modal_obj_set_decay(modal_obj* obj, int mode, float value);
void modal_obj_set_weight(modal_obj* obj, int mode, int pick, float value);
float modal_obj_weight(const modal_obj* obj, int mode, int pick);
// The caller keeps the mode index within the resonator. The setters first carry out the step's
// deferred work, so they act on the state of the calls made so far. One thread at a time uses a
// record: the objects never run a message handler while a signal block runs.
void modal_obj_set_state(modal_obj* obj, int mode, double x, double v, double f);
void modal_obj_get_state(modal_obj* obj, int mode, double* x, double* v, double* f);
void modal_obj_switch_mode(modal_obj* obj, int mode, int flag);
int modal_obj_mode_flag(const modal_obj* obj, int mode);
void modal_obj_set_active_modes(modal_obj* obj, int n);
// Control thread; posts one line per mode that changes its switch state.
void modal_obj_update_coeffs(modal_obj* obj, float fs);
// The caller keeps the pickup index within the resonator.
matrix* modal_obj_pick_matrix(const modal_obj* obj, int pick);

// Audio thread; no allocation, no post. One predict, any number of force inputs, one correct
// per sample; readouts in between and after.
void modal_obj_predict(modal_obj* obj);
void modal_obj_add_force(modal_obj* obj, int pick, double force);
void modal_obj_correct(modal_obj* obj);
// The closing half fused with the next sample's open-loop half: one pass over the modes closes
// this sample and works out the next one's predicted state and readouts, which the next predict
// and its readouts then take without a pass of their own. The results are those of correct,
// then predict, to the bit. Audio thread; no allocation, no post.
void modal_obj_correct_ahead(modal_obj* obj);

// Audio thread, at a block boundary; no allocation, no post, one pass over the modes. Whether
// every mode's state is finite, and the clearing of all of them to rest (x, v, f = 0) when one
// is not: an overflowing force or a huge parameter would otherwise leave the modes at infinity
// or NaN for ever, since a non-finite state never decays.
bool modal_obj_state_finite(modal_obj* obj);
void modal_obj_clear_state(modal_obj* obj);
// Unweighted sums over the stepped modes; every pickup reads the same value.
double modal_obj_displacement(modal_obj* obj, int pick);
double modal_obj_velocity(modal_obj* obj, int pick);
// Weighted sums at one pickup.
void modal_obj_pick_state(modal_obj* obj, int pick, double* x, double* v);

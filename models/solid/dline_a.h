// Fractional delay line with first-order allpass interpolation, and the string's loop filter.
#pragma once

// Held inside its owner's record; only the sample buffer is a heap block.
struct DLineA {
    double* buf;
    int in;   // write position, 0 .. length - 1
    int out;  // read position, 0 .. length - 1
    int length;
    double alpha;  // fraction of the delay taken by the allpass, 0.1 up to 1.1
    double coeff;  // allpass coefficient (1 - alpha) / (1 + alpha)
    double last_in;
    double last_out;
};

// Control thread; allocates. Returns false, with "DlineA: out of memory" on the error channel,
// when the buffer cannot be obtained or the length is not positive; the line must then not be
// processed.
bool DLineA_init(DLineA* line, int length);
void DLineA_free(DLineA* line);
void DLineA_clear(DLineA* line);
// Control thread. Delays outside 0.1 .. length - 1 samples are clamped with a console warning;
// the read position is always left inside the buffer.
void DLineA_set_delay(DLineA* line, double delay);
// Audio thread; no allocation, no post.
double DLineA_process(DLineA* line, double sample);

// Two-point lowpass: out = coeff * state + norm_gain * x, with state the previous scaled input.
struct loss_filter {
    double coeff;
    double gain;
    double norm_gain;  // gain / (1 + |coeff|)
    double state;
    double out;
};

void loss_filter_init(loss_filter* filter);
void loss_filter_set_gain(loss_filter* filter, double gain);
void loss_filter_set_coeff(loss_filter* filter, double coeff);
// Audio thread; arithmetic only.
double loss_filter_process(loss_filter* filter, double x);
// The filter step on an input already scaled by norm_gain.
double loss_filter_step_scaled(loss_filter* filter, double scaled);

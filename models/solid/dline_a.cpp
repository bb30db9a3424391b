// Fractional delay line and loop filter: delay placement, per-sample steps.
#include "solid/dline_a.h"

#include <cmath>
#include <cstdlib>

#include "core/report.h"

// Delays a signal by a fractional number of samples in a ring buffer, and separately applies a
// two-point loop filter with its own state. DLineA_init leaves alpha and coeff unwritten, so
// DLineA_set_delay has to run before the first DLineA_process. From then on the write and read
// positions advance together, which keeps their distance, the whole-sample part of the delay,
// constant.
bool DLineA_init(DLineA* line, int length) {
    line->buf = length > 0 ? static_cast<double*>(std::calloc(static_cast<size_t>(length), sizeof(double))) : nullptr;
    if (!line->buf) {
        korvel::report::error("DlineA: out of memory");
        line->length = 0;
        return false;
    }
    line->length = length;
    line->last_in = 0;
    line->last_out = 0;
    line->in = 0;
    line->out = length / 2;
    return true;
}

void DLineA_free(DLineA* line) {
    std::free(line->buf);
    line->buf = nullptr;
}

void DLineA_clear(DLineA* line) {
    for (int i = 0; i < line->length; ++i) line->buf[i] = 0;
    line->last_in = 0;
    line->last_out = 0;
}

void DLineA_set_delay(DLineA* line, double delay) {
    const int L = line->length;
    const int in = line->in;
    const bool finite = std::isfinite(delay);
    double p;
    if (finite && delay > static_cast<double>(L - 1)) {
        korvel::report::post("DLineA: Delay length too big.\n");
        korvel::report::post("Setting to maximum length of %ld.\n", static_cast<long>(L - 1));
        p = in - static_cast<double>(L - 1) + 1;
    } else if (!finite || delay < 0.1) {
        // A delay that is not finite takes this branch too, so the read point stays defined.
        korvel::report::post("DLineA: Delays < 0.1 not possible with current structure.\n");
        korvel::report::post("Setting delay length to 0.1.\n");
        // Just under 0.9 keeps alpha a hair above 0.1; otherwise the step below would move the
        // read point to the oldest sample, nearly a full buffer away.
        p = in + 0.8999999999;
    } else {
        p = in - delay + 1;
    }
    // With length 100, in 0 and delay 10.3, p is -9.3 and wraps to 90.7: out 90 lies 10 samples
    // back and alpha supplies the other 0.3.
    if (p < 0) p += L;
    int out = static_cast<int>(p);
    double alpha = out + 1 - p;
    // An alpha near 0 would push coeff towards 1, the allpass's stability limit. One whole sample
    // is traded for it: 10.05 becomes 9 + 1.05.
    if (alpha < 0.1) {
        ++out;
        alpha += 1;
    }
    // The read point may sit on the last slot plus one (p just below L, or the step above);
    // the audio thread only ever sees the wrapped position.
    if (out >= L) out -= L;
    line->alpha = alpha;
    line->coeff = (1 - alpha) / (1 + alpha);
    line->out = out;
}

double DLineA_process(DLineA* line, double sample) {
    line->buf[line->in] = sample;
    if (++line->in >= line->length) line->in = 0;
    const double t = line->buf[line->out];
    if (++line->out >= line->length) line->out = 0;
    const double y = line->coeff * t + line->last_in - line->coeff * line->last_out;
    line->last_in = t;
    line->last_out = y;
    return y;
}

void loss_filter_init(loss_filter* filter) {
    filter->coeff = 1.0;
    filter->gain = 1.0;
    filter->norm_gain = 0.5;
    filter->state = 0;
    filter->out = 0;
}

// The peak gain is norm_gain * (1 + |coeff|), at 0 Hz for a positive coeff and at Nyquist for a
// negative one. Gain 0.9 with coeff -0.5 gives 0.6, peaking at 0.6 + 0.3 = 0.9.
static double normalised(double gain, double coeff) { return coeff > 0 ? gain / (1 + coeff) : gain / (1 - coeff); }

void loss_filter_set_gain(loss_filter* filter, double gain) {
    filter->gain = gain;
    filter->norm_gain = normalised(gain, filter->coeff);
}

void loss_filter_set_coeff(loss_filter* filter, double coeff) {
    filter->coeff = coeff;
    filter->norm_gain = normalised(filter->gain, coeff);
}

double loss_filter_step_scaled(loss_filter* filter, double scaled) {
    const double r = filter->coeff * filter->state + scaled;
    // Stored after scaling, so a gain change does not rescale the previous input.
    filter->state = scaled;
    filter->out = r;
    return r;
}

double loss_filter_process(loss_filter* filter, double x) {
    return loss_filter_step_scaled(filter, filter->norm_gain * x);
}

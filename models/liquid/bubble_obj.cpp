// One gas bubble oscillating radially in a liquid: a rising sine under an attack-decay envelope.
#include "liquid/bubble_obj.h"

#include <cmath>

namespace korvel {

namespace {

// Turns radius, slope and envelope settings into a decaying sine, either one sample at a time or
// as a block added to a buffer. Both paths advance the bubble's clock even while it is silent, so
// that a scheduled start can switch it on, and both derive frequency and damping afresh from the
// current settings. The age of the sound is kept in elapsed, which returns to 0 once the sound has
// faded or a value is no longer finite.
constexpr double two_pi = 6.283185307179586;

// Bubble acoustics: the resonance falls with the radius, the damping combines thermal and
// radiation losses.
struct bubble_shape {
    double f0;     // base frequency in Hz
    double d;      // damping per second
    double sigma;  // relative pitch rise per second
    double a;      // attack constant
    double peak;   // envelope peak, so the envelope is normalised to 1
};

bubble_shape shape_of(double radius, double slope, double envelope, double dt) {
    bubble_shape s;
    // A radius of 0.005 m gives 600 Hz and, below, a damping of about 26 per second.
    s.f0 = 3.0 / radius;
    s.d = 0.13 / radius + 0.0072 * std::pow(radius, 1.5);
    s.sigma = s.d * slope / 10.0;
    s.a = envelope / 10.0;
    // exp(-a / t - d * t) is highest at t = sqrt(a / d). Adding dt keeps tp above 0 when a is 0;
    // otherwise the next line would divide 0 by 0.
    const double tp = std::sqrt(s.a / s.d) + dt;
    s.peak = std::exp(-s.a / tp) * std::exp(-s.d * tp);
    return s;
}

double envelope_at(const bubble_shape& s, double x, double dt) {
    return std::exp(-s.a / (x + dt)) * std::exp(-s.d * x);
}

// Written so that a NaN envelope also ends the bubble.
bool has_died_away(double elapsed, double normalised_envelope) {
    // The first 0.1 s is exempt because a slow attack also starts below the threshold.
    return elapsed >= 0.1 && !(normalised_envelope >= 0.001);
}

}  // namespace

bubble_obj::bubble_obj(int rate, float radius_mm, float new_slope)
    : radius(radius_mm / 1000.0),
      slope(new_slope),
      envelope(0.0),
      amplitude(1.0),
      elapsed(0.0),
      sample_rate(rate),
      active(0),
      clock(0.0),
      start_time(0.0) {}

bubble_obj::bubble_obj()
    : radius(0.005),
      slope(0.5),
      envelope(0.0),
      amplitude(1.0),
      elapsed(0.0),
      sample_rate(44100.0),
      active(0),
      clock(0.0),
      start_time(0.0) {}

void bubble_obj::trigger(float radius_mm, float new_slope, float new_envelope, float new_amplitude, int delay_samples) {
    start_time = clock + delay_samples / sample_rate;
    radius = radius_mm / 1000.0;
    slope = new_slope;
    envelope = new_envelope;
    amplitude = new_amplitude;
    active = 1;
}

void bubble_obj::set_radius_slope(float radius_mm, float new_slope) {
    set_radius(radius_mm);
    set_slope(new_slope);
}

void bubble_obj::restart(float radius_mm, float new_slope) {
    set_radius_slope(radius_mm, new_slope);
    // With no attack constant the first sample already has a normalised envelope of 1.
    envelope = 0.0;
    amplitude = 1.0;
    active = 1;
}

void bubble_obj::run_start_window(double dt) {
    clock += dt;
    if (start_time - dt < clock && clock <= start_time) active = 1;
}

double bubble_obj::tick() {
    const double dt = 1.0 / sample_rate;
    run_start_window(dt);
    const bubble_shape s = shape_of(radius, slope, envelope, dt);
    if (active != 1) return 0.0;
    elapsed += dt;
    const double m = envelope_at(s, elapsed, dt) / s.peak;
    // The phase grows with elapsed + sigma * elapsed^2, so the momentary frequency is f0 * (1 + 2
    // * sigma * elapsed).
    const double value = std::sin(two_pi * s.f0 * (1.0 + s.sigma * elapsed) * elapsed) * amplitude * m;
    if (!std::isfinite(value)) {
        stop_by_rule();
        return 0.0;
    }
    if (has_died_away(elapsed, m)) stop_by_rule();
    return value;
}

void bubble_obj::render(int n, float* buffer) {
    if (n <= 0) return;
    const double block_dt = 1.0 / sample_rate;
    const bubble_shape s = shape_of(radius, slope, envelope, block_dt);
    const double e0 = envelope_at(s, elapsed, block_dt);
    const double e1 = envelope_at(s, elapsed + n / sample_rate, block_dt);
    for (int k = 1; k <= n; ++k) {
        const double dt = 1.0 / sample_rate;
        run_start_window(dt);
        // Skips the sample but stays in the loop, because the clock must cover the whole block for
        // later start times to hold.
        if (active == 0) continue;
        elapsed += dt;
        const double f = s.f0 * (1.0 + s.sigma * elapsed);
        // Linear between the block ends: with n = 64, k = 16 lies a quarter of the way from e0 to
        // e1, and k = n lands on e1.
        const double m = (e0 + k * (e1 - e0) / n) / s.peak;
        if (has_died_away(elapsed, m)) {
            stop_by_rule();
            continue;
        }
        const float sum = static_cast<float>(buffer[k - 1] + std::sin(two_pi * f * elapsed) * amplitude * m);
        if (!std::isfinite(sum)) {
            stop_by_rule();
            continue;
        }
        buffer[k - 1] = sum;
    }
}

}  // namespace korvel

// One gas bubble oscillating radially in a liquid: a rising sine under an attack-decay envelope.
#pragma once

#include "core/memory.h"

namespace korvel {

class bubble_obj : public memory::allocated {
public:
    // Control thread. Radius in millimetres; the bubble starts silent.
    bubble_obj(int sample_rate, float radius_mm, float slope);
    bubble_obj();
    ~bubble_obj() = default;

    // Any thread (message handlers or the owner's signal routine); no allocation.
    // Sets the parameters and sounds at once; the recorded start time does not postpone it.
    void trigger(float radius_mm, float slope, float envelope, float amplitude, int delay_samples);
    void start() { active = 1; }
    void stop() { active = 0; }
    // Switches the bubble on when its own clock reaches clock + seconds.
    void start_after(double seconds) { start_time = clock + seconds; }
    void set_radius(float radius_mm) { radius = radius_mm / 1000.0; }
    void set_slope(float new_slope) { slope = new_slope; }
    void set_radius_slope(float radius_mm, float new_slope);
    void restart(float radius_mm, float new_slope);
    int is_active() const { return active; }

    // Audio thread; no allocation, no post. One sample; the sample at which the bubble stops
    // still carries its value.
    double tick();
    // Audio thread; no allocation, no post. Adds n samples into buffer; the envelope is
    // evaluated at the block ends and interpolated in between.
    void render(int n, float* buffer);

private:
    // The start window is one sample period wide, so a scheduled start fires exactly once.
    void run_start_window(double dt);
    // A bubble whose values are no longer finite (no positive radius, an envelope whose peak
    // underflows, a wild amplitude) must not feed NaN into the mix: it stops as the stop rule
    // would, adding nothing.
    void stop_by_rule() {
        elapsed = 0.0;
        active = 0;
    }

    double radius;    // metres
    double slope;     // pitch rise relative to the damping
    double envelope;  // attack constant is envelope / 10
    double amplitude;
    double elapsed;  // seconds sounded since the bubble last stopped by itself
    double sample_rate;
    int active;
    double clock;       // the bubble's own time in seconds; runs only while rendered
    double start_time;  // on clock
};

}  // namespace korvel

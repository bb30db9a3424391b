// A stream of bubbles: a fixed pool started at random around given means and mixed into one block.
#pragma once

#include <algorithm>
#include <cmath>

#include "core/memory.h"
#include "liquid/bubble_obj.h"

namespace korvel {

class bubble_population_obj : public memory::allocated {
public:
    static constexpr double amp_scale_limit = 100.0;

    // Control thread; allocates the pool and its index lists. A pool needs at least 2 bubbles;
    // check created() before use.
    bubble_population_obj(int sample_rate, int block_size, int pool_size);
    // Control thread; releases the pool.
    ~bubble_population_obj();
    bubble_population_obj(const bubble_population_obj&) = delete;
    bubble_population_obj& operator=(const bubble_population_obj&) = delete;

    // True when the pool and both index lists were obtained.
    bool created() const { return pool != nullptr; }

    // Message threads; no allocation. Read afresh at each use inside render.
    void set_mean_radius(double mm) { mean_radius = mm; }
    void set_radius_spread(double spread) { radius_spread = spread; }
    void set_mean_slope(double value) { mean_slope = value; }
    void set_slope_spread(double spread) { slope_spread = spread; }
    // A finite value is held within +/-amp_scale_limit, so a dense stream stays below 100
    // bubbles x 100 / 3000, about 3.4 of full scale; an infinity or NaN passes, and its bubbles
    // stop by their own rule.
    void set_amp_scale(double value) {
        amp_scale = std::isfinite(value) ? std::clamp(value, -amp_scale_limit, amp_scale_limit) : value;
    }
    void set_envelope(double value) { envelope = value; }
    void set_rate(int bubbles_per_second);
    void set_per_block(double bubbles_per_block);
    void set_block_size(int samples) { block_size = samples; }
    int toggle();
    void switch_on() { on = 1; }
    void switch_off() { on = 0; }
    // Any thread. Bubbles on the active list: sounding, or stopped in the last block.
    int in_use() const { return last_active + 1; }

    // Audio thread; no allocation, no post. Writes one block of the stream over output.
    void render(int n, float* output);
    // Audio thread; no allocation. One sample of the sounding bubbles, no triggering.
    double tick_sum();

private:
    void trigger_one(float amplitude, bool from_dense_branch);
    void recycle();
    // The mix is kept far below clipping: a tenth of full scale shared by three times the pool.
    double mix_divisor() const { return 3.0 * pool_size; }

    double mean_radius;    // millimetres
    double radius_spread;  // radii lie in (1 +/- spread) times the mean
    double mean_slope;
    double slope_spread;
    double amp_scale;  // dense branch only
    double envelope;
    int block_size;
    int rate;           // bubbles per second
    int block_counter;  // blocks counted in the current sparse period
    int armed;          // 1 while the sparse period may still start a bubble
    double sample_rate;
    double per_block;  // mean number of bubbles per block
    int on;            // sounds only while exactly 1
    int pool_size;
    int* free_stack;
    int free_top;      // -1 when every bubble is in use
    int* active_list;  // in trigger order
    int last_active;   // -1 when nothing sounds
    bubble_obj** pool;
};

}  // namespace korvel

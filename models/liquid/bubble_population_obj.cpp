// A stream of bubbles: a fixed pool started at random around given means and mixed into one block.
#include "liquid/bubble_population_obj.h"

#include <climits>
#include <new>

#include "core/memory.h"
#include "core/random15.h"
#include "core/saturating.h"

namespace korvel {

namespace {

// Keeps a stream of bubbles going by moving pool indices between a stack of free bubbles and a
// list of active ones. Each rendered block first starts new bubbles at random, then mixes
// everything on the active list, and finally returns the stopped bubbles to the stack. Once the
// pool exists, an index is on exactly one of the two lists, so their counts add up to the pool
// size. The mean number per block decides between several starts in a block and an occasional one
// spread over several blocks.
constexpr double draw_max = random15::max;

double uniform(int r) { return r / draw_max; }
// Maps a draw of 0 to -1 and a draw of draw_max to 1; multiplying by 2.0 first moves the
// arithmetic to double.
double signed_uniform(int r) { return r * 2.0 / draw_max - 1.0; }

}  // namespace

bubble_population_obj::bubble_population_obj(int rate_hz, int block, int n)
    : mean_radius(5.0),
      radius_spread(0.0),
      mean_slope(0.9),
      slope_spread(0.0),
      amp_scale(1.0),
      envelope(0.0),
      block_size(block),
      rate(0),
      block_counter(1),
      armed(1),
      sample_rate(rate_hz),
      per_block(0.0),
      on(0),
      pool_size(n),
      free_stack(nullptr),
      free_top(n - 1),
      active_list(nullptr),
      last_active(-1),
      pool(nullptr) {
    // The radius spread of the initial pool divides by n - 1.
    if (n < 2) return;
    free_stack = memory::new_array<int>(n);
    active_list = memory::new_array<int>(n);
    bubble_obj** bubbles = memory::new_array<bubble_obj*>(n);
    if (free_stack == nullptr || active_list == nullptr || bubbles == nullptr) {
        memory::delete_array(bubbles);
        return;
    }
    for (int i = 0; i < n; ++i) bubbles[i] = nullptr;
    for (int i = 0; i < n; ++i) {
        // Radii run evenly from 3.2 mm to 7.0 mm: with n = 5 they are 3.2, 4.15, 5.1, 6.05 and
        // 7.0. Each trigger replaces them.
        const float radius_mm =
            static_cast<float>(static_cast<double>(static_cast<float>(i)) / static_cast<float>(n - 1) * 3.8f + 3.2f);
        bubbles[i] = new bubble_obj(rate_hz, radius_mm, 0.9f);
        if (bubbles[i] == nullptr) {
            for (int j = 0; j < i; ++j) delete bubbles[j];
            memory::delete_array(bubbles);
            return;
        }
        free_stack[i] = i;
        active_list[i] = -1;
    }
    // Set last, so created() stays false after any earlier return; the index lists are then left
    // to the destructor.
    pool = bubbles;
}

bubble_population_obj::~bubble_population_obj() {
    memory::delete_array(free_stack);
    memory::delete_array(active_list);
    if (pool != nullptr) {
        for (int i = 0; i < pool_size; ++i) delete pool[i];
    }
    memory::delete_array(pool);
}

void bubble_population_obj::set_rate(int bubbles_per_second) {
    rate = bubbles_per_second;
    per_block = rate / (sample_rate / block_size);
}

void bubble_population_obj::set_per_block(double bubbles_per_block) {
    per_block = bubbles_per_block;
    // Truncated for the record only, since render works from per_block: 0.5 per block of 64 at
    // 44100 Hz gives 344.
    rate = korvel::saturating_trunc<int>(sample_rate / block_size * bubbles_per_block);
}

int bubble_population_obj::toggle() {
    on = on == 0 ? 1 : 0;
    return on;
}

// The caller must have checked that free_top is not negative, as the stack is read without a test.
void bubble_population_obj::trigger_one(float amplitude, bool from_dense_branch) {
    const int delay = korvel::saturating_trunc<int>(uniform(random15::draw()) * block_size);
    const float radius_mm = static_cast<float>((1.0 + signed_uniform(random15::draw()) * radius_spread) * mean_radius);
    const double mean = static_cast<float>(mean_slope);
    const float slope = static_cast<float>(mean * (1.0 + signed_uniform(random15::draw()) * slope_spread));
    if (from_dense_branch) {
        const int r4 = random15::draw();
        // Lies between 0.9 and 1 times amp_scale, so a scale of 2 gives 1.8 to 2.
        amplitude = static_cast<float>(amp_scale - r4 * (amp_scale * 0.1) / draw_max);
    }
    const int index = free_stack[free_top];
    pool[index]->trigger(radius_mm, slope, static_cast<float>(envelope), amplitude, delay);
    last_active += 1;
    active_list[last_active] = index;
    free_top -= 1;
}

void bubble_population_obj::recycle() {
    // The entry that moves into place i is looked at only in the next block.
    for (int i = 0; i <= last_active; ++i) {
        const int index = active_list[i];
        if (pool[index]->is_active() != 0) continue;
        free_top += 1;
        free_stack[free_top] = index;
        // Closing the gap keeps trigger order. If 4 and 7 have both stopped in the list 4, 7, 2,
        // removing 4 moves 7 into place 0 while i goes on to 1, so 7 waits a block.
        for (int j = i; j < last_active; ++j) active_list[j] = active_list[j + 1];
        active_list[last_active] = -1;
        last_active -= 1;
    }
}

void bubble_population_obj::render(int n, float* output) {
    if (n <= 0) return;
    // Returns before any bubble is rendered, so their clocks and envelopes stand still and resume
    // when the stream is switched on again.
    if (on != 1) {
        for (int k = 0; k < n; ++k) output[k] = 0.0f;
        return;
    }
    if (per_block >= 1.0) {
        const int rounds = korvel::saturating_trunc<int>(per_block);
        for (int round = 0; round < rounds && free_top >= 0; ++round) trigger_one(1.0f, true);
    } else {
        // The chance grows with the count: at 0.25 per block it is 0.25, 0.5, then 0.75, and a
        // count of 4 begins a new period at 0.25 in the same block.
        if (block_counter * per_block >= 1.0) {
            block_counter = 1;
            armed = 1;
        }
        const double u = uniform(random15::draw());
        if (armed == 1 && u < block_counter * per_block && free_top >= 0) {
            trigger_one(1.0f, false);
            // Allows one bubble per period; if the pool was empty the period stays armed and tries
            // again in the next block.
            armed = 0;
        }
        // A rate that is not positive never ends the period; the count stops at its ceiling.
        if (block_counter < INT_MAX) block_counter += 1;
    }
    // The output block serves as the mixing buffer: nothing reads it before the mix is done.
    for (int k = 0; k < n; ++k) output[k] = 0.0f;
    for (int i = 0; i <= last_active; ++i) pool[active_list[i]]->render(n, output);
    // Dividing by the pool size rather than the number sounding keeps a bubble's level steady as
    // others come and go; with 100 bubbles the factor is 1/3000.
    for (int k = 0; k < n; ++k) output[k] = static_cast<float>(output[k] * 0.1 / mix_divisor());
    recycle();
}

// Does not recycle, so bubbles that stop here stay on the active list until render next clears
// them.
double bubble_population_obj::tick_sum() {
    double sum = 0.0;
    for (int i = 0; i <= last_active; ++i) sum += pool[active_list[i]]->tick() * 0.1;
    return sum / mix_divisor();
}

}  // namespace korvel

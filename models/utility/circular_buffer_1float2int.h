// Candidate ring buffer of ring_peak~: the input samples on which the rolling ball may still rest.
#pragma once

#include <cstdint>

namespace korvel {

// One input sample that may still become the ball's contact.
struct candidate_1float2int {
    float height;  // the input sample's value
    // Distance in samples from the candidate before it; for the tail, its position minus the
    // current position.
    std::int32_t lag;
    // Once this candidate is the tail, it hands the contact on when its lag falls below this.
    std::int32_t switch_at;
};

// Live candidates are the `count` slots from `tail` forward to `head`, oldest first.
struct circular_buffer_1float2int {
    std::int32_t capacity;  // more than 2
    candidate_1float2int* first;
    candidate_1float2int* last;
    std::int32_t count;
    candidate_1float2int* tail;
    candidate_1float2int* head;
    candidate_1float2int* before_head;
};

// The most slots a buffer is given: twelve bytes each, and at 44100 Hz over a minute and a half
// of delay, far beyond any window a ball rolls over.
inline constexpr std::int32_t circ_buffer_1float2int_capacity_max = 1 << 22;

// Control thread; allocates, zero-filled, with calloc from the C runtime's heap (not through the
// memory seam). None for a capacity of 2 or less (posted), above
// circ_buffer_1float2int_capacity_max, or without memory.
circular_buffer_1float2int* circ_buffer_1float2int_new(std::int32_t capacity);
// Control thread. Fills every slot with the same candidate; the buffer is full.
void circ_buffer_1float2int_init(circular_buffer_1float2int* buffer, float height, std::int32_t lag,
                                 std::int32_t switch_at);
void circ_buffer_1float2int_free(circular_buffer_1float2int* buffer);

// Audio thread from here on; no allocation. The one-slot steps wrap at first and last.
inline candidate_1float2int* step_forward(const circular_buffer_1float2int* b, candidate_1float2int* slot) {
    return slot == b->last ? b->first : slot + 1;
}
inline candidate_1float2int* step_back(const circular_buffer_1float2int* b, candidate_1float2int* slot) {
    return slot == b->first ? b->last : slot - 1;
}

// None of these checks `count`: the callers do.
void push_head(circular_buffer_1float2int* buffer, float height, std::int32_t lag, std::int32_t switch_at);
void drop_head(circular_buffer_1float2int* buffer);
void pop_tail(circular_buffer_1float2int* buffer);

// Lags and switch values saturate instead of wrapping: far below every switch value, so a tail
// whose lag has run down to the floor always hands the contact on.
inline constexpr std::int32_t lag_floor = INT32_MIN;
std::int32_t saturating_lag(std::int64_t lag);

// Stores sample s, a samples after the head, once the candidates it makes useless are dropped
// (pruned with a ball 1 % smaller than radius R); posts from the audio thread when the samples
// jump, the buffer is full or only the tail is left.
void circ_buffer_1float2int_insert(circular_buffer_1float2int* buffer, std::int32_t a, float radius, float sample_rate,
                                   float s, float velocity);

// The ball's height above a contact at horizontal distance d: sqrt(R^2 - d^2), 0 from d^2 >= R^2
// on (and when either is not a number).
float circle_height(float d, float radius);

}  // namespace korvel

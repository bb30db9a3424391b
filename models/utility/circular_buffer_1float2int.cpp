// Candidate ring buffer of ring_peak~: storage, slot steps and the geometric pruning on insert.
#include "utility/circular_buffer_1float2int.h"

#include <climits>
#include <cmath>
#include <cstdlib>

#include "core/report.h"

namespace korvel {

namespace {

// Rounded to single precision, as every intermediate of the geometry is.
inline float rounded(double value) { return static_cast<float>(value); }

// The floor of a switch product as a lag: saturating, a NaN (velocity 0 with the centre on the
// new sample) reading as 0.
std::int64_t floor_to_lag(double value) {
    const double f = std::floor(value);
    if (std::isnan(f)) return 0;
    if (f >= 2147483648.0) return INT32_MAX;
    if (f <= -2147483649.0) return INT32_MIN;
    return static_cast<std::int64_t>(f);
}

// Where the old head, once it is the tail, hands the contact on: when the current position
// passes the centre of the circle through it and its successor, cx to the successor's side.
std::int32_t switch_value(std::int32_t a, float sample_rate, float velocity, float cx) {
    const double product = static_cast<double>(sample_rate) / velocity * cx;
    const std::int64_t at = -(static_cast<std::int64_t>(a) + floor_to_lag(product));
    // One above the lag floor, so that a saturated tail lag always passes it.
    if (at <= lag_floor) return lag_floor + 1;
    return saturating_lag(at);
}

}  // namespace

std::int32_t saturating_lag(std::int64_t lag) {
    if (lag > INT32_MAX) return INT32_MAX;
    if (lag < lag_floor) return lag_floor;
    return static_cast<std::int32_t>(lag);
}

circular_buffer_1float2int* circ_buffer_1float2int_new(std::int32_t capacity) {
    if (capacity <= 2) {
        report::post("circular_buffer_object: Size <= 2!?!");
        return nullptr;
    }
    if (capacity > circ_buffer_1float2int_capacity_max) return nullptr;
    auto* b = static_cast<circular_buffer_1float2int*>(std::calloc(1, sizeof(circular_buffer_1float2int)));
    if (b == nullptr) return nullptr;
    b->first = static_cast<candidate_1float2int*>(
        std::calloc(static_cast<std::size_t>(capacity), sizeof(candidate_1float2int)));
    if (b->first == nullptr) {
        std::free(b);
        return nullptr;
    }
    b->capacity = capacity;
    b->last = b->first + (capacity - 1);
    b->tail = b->first;
    b->head = b->last;
    b->before_head = b->last - 1;
    report::post("circular_buffer_1float2int: Object created of size %d.", capacity);
    return b;
}

void circ_buffer_1float2int_init(circular_buffer_1float2int* buffer, float height, std::int32_t lag,
                                 std::int32_t switch_at) {
    for (candidate_1float2int* slot = buffer->first; slot <= buffer->last; ++slot) *slot = {height, lag, switch_at};
    buffer->count = buffer->capacity;
    buffer->tail = buffer->first;
    buffer->head = buffer->last;
    buffer->before_head = buffer->last - 1;
}

void circ_buffer_1float2int_free(circular_buffer_1float2int* buffer) {
    if (buffer == nullptr) return;
    std::free(buffer->first);
    std::free(buffer);
}

void push_head(circular_buffer_1float2int* buffer, float height, std::int32_t lag, std::int32_t switch_at) {
    buffer->head = step_forward(buffer, buffer->head);
    buffer->before_head = step_forward(buffer, buffer->before_head);
    *buffer->head = {height, lag, switch_at};
    ++buffer->count;
}

void drop_head(circular_buffer_1float2int* buffer) {
    buffer->head = step_back(buffer, buffer->head);
    buffer->before_head = step_back(buffer, buffer->before_head);
    --buffer->count;
}

void pop_tail(circular_buffer_1float2int* buffer) {
    --buffer->count;
    buffer->tail = step_forward(buffer, buffer->tail);
}

void circ_buffer_1float2int_insert(circular_buffer_1float2int* buffer, std::int32_t a, float radius, float sample_rate,
                                   float s, float velocity) {
    const double sr = sample_rate;
    const double v = velocity;
    const float h = rounded(static_cast<double>(radius) * 0.99);
    const double four_h2 = 4.0 * static_cast<double>(h) * h;
    for (;;) {
        if (buffer->count == 1) {
            report::post("ring_peak: Buffer-underrun!");
            push_head(buffer, s, a, 0);
            return;
        }
        const candidate_1float2int& head = *buffer->head;
        // Horizontal distance from the head to the new sample, and their height difference.
        const float r = rounded(static_cast<double>(static_cast<float>(a)) * v / sr);
        const float t = rounded(static_cast<double>(head.height) - s);
        const float u = rounded(static_cast<double>(r) * r + static_cast<double>(t) * t);
        if (four_h2 < u || std::isnan(u)) {
            report::post("ring_peak~: signal-jumps bigger than radius!");
            if (buffer->count >= buffer->capacity) {
                report::post("circ_buffer_1float2int: Overrun!");
                return;
            }
            buffer->head->switch_at = 0;
            push_head(buffer, s, a, 0);
            return;
        }
        // The circle of radius h through the head and the new sample has its centre L (t, r)
        // away from their midpoint, on the upper side.
        const float L = rounded(0.5 * std::sqrt(four_h2 / u - 1.0));
        const float cx = rounded(static_cast<double>(L) * t - 0.5 * r);
        const float X = rounded(static_cast<double>(static_cast<float>(head.lag)) * v / sr + r + cx);
        const float Y = rounded(
            static_cast<double>(rounded((static_cast<double>(head.height) + s) * 0.5 + static_cast<double>(L) * r)) -
            buffer->before_head->height);
        if (static_cast<double>(h) * h >= static_cast<double>(X) * X + static_cast<double>(Y) * Y) {
            // The candidate before the head lies within that circle: the ball can never rest on
            // the head.
            a = saturating_lag(static_cast<std::int64_t>(a) + head.lag);
            drop_head(buffer);
            continue;
        }
        if (buffer->count >= buffer->capacity) {
            report::post("circ_buffer_1float2int: Overrun!");
            return;
        }
        buffer->head->switch_at = switch_value(a, sample_rate, velocity, cx);
        push_head(buffer, s, a, 0);
        return;
    }
}

float circle_height(float d, float radius) {
    const float d2 = rounded(static_cast<double>(d) * d);
    const float r2 = rounded(static_cast<double>(radius) * radius);
    if (!(d2 < r2)) return 0.0f;
    return rounded(std::sqrt(static_cast<double>(rounded(static_cast<double>(r2) - d2))));
}

}  // namespace korvel

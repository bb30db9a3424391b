// The candidate ring buffer of ring_peak~ driven directly: its creation and the pruning insert.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "model_seams.h"
#include "utility/circular_buffer_1float2int.h"

// Creation reports on the console's post channel and refuses every capacity it cannot serve.
TEST(CandidateBuffer, CreationReportsAndRefusals) {
    struct creation_case {
        std::int32_t capacity;
        bool made;
        std::vector<std::string> reports;
    };
    const std::string too_small = "circular_buffer_object: Size <= 2!?!";
    const creation_case cases[] = {
        {INT32_MIN, false, {too_small}},
        {-5, false, {too_small}},
        {0, false, {too_small}},
        {2, false, {too_small}},
        {3, true, {"circular_buffer_1float2int: Object created of size 3."}},
        {64, true, {"circular_buffer_1float2int: Object created of size 64."}},
        {korvel::circ_buffer_1float2int_capacity_max + 1, false, {}},
        {INT32_MAX, false, {}},
    };
    for (const creation_case& c : cases) {
        korvel::test::reports_take();
        korvel::circular_buffer_1float2int* b = korvel::circ_buffer_1float2int_new(c.capacity);
        EXPECT_EQ(b != nullptr, c.made) << c.capacity;
        EXPECT_EQ(korvel::test::reports_take(), c.reports) << c.capacity;
        if (b == nullptr) continue;
        EXPECT_EQ(b->capacity, c.capacity);
        EXPECT_EQ(b->last - b->first, c.capacity - 1);
        // Zero-filled: every slot a candidate of height 0, lag 0 and switch value 0.
        for (const korvel::candidate_1float2int* slot = b->first; slot <= b->last; ++slot) {
            ASSERT_EQ(slot->height, 0.0f);
            ASSERT_EQ(slot->lag, 0);
            ASSERT_EQ(slot->switch_at, 0);
        }
        korvel::circ_buffer_1float2int_free(b);
    }
}

// The insert prunes with a ball 1 % smaller than the radius: a head that a ball of radius R
// resting on it and on the new sample would cover, but the smaller ball does not, is kept.
// The oracle finds the ball's centre on the chord's perpendicular bisector, in double.
TEST(RingPeak, InsertPrunesWithABallOnePercentSmaller) {
    const float rate = 44100.0f, radius = 1.0f, velocity = 0.6f * 44100.0f;
    const double step = static_cast<double>(velocity) / rate;
    struct centre {
        double x, y;
    };
    // Ball of radius rho resting from above on the head (step, 0) and the new sample (2 step, s).
    auto ball_on = [step](double s, double rho) {
        const double dx = step, dy = s, chord = std::hypot(dx, dy);
        const double k = std::sqrt(rho * rho - chord * chord / 4.0) / chord;
        return centre{1.5 * step - k * dy, s / 2.0 + k * dx};
    };
    auto covers_before_head = [&](double s, double rho) {
        const centre c = ball_on(s, rho);
        return std::hypot(c.x, c.y) <= rho;  // the candidate before the head stands at (0, 0)
    };
    bool distinguishes = false;
    for (float s : {0.0f, 0.3f, 0.525f, 0.6f}) {
        korvel::circular_buffer_1float2int* b = korvel::circ_buffer_1float2int_new(8);
        ASSERT_NE(b, nullptr);
        korvel::circ_buffer_1float2int_init(b, 0.0f, 1, 0);
        korvel::pop_tail(b);  // room for one more, as after the first contact has moved on
        korvel::circ_buffer_1float2int_insert(b, 1, radius, rate, s, velocity);
        korvel::test::reports_take();
        const double pruning = 0.99 * radius;
        distinguishes |= covers_before_head(s, pruning) != covers_before_head(s, radius);
        EXPECT_EQ(b->head->height, s);
        if (covers_before_head(s, pruning)) {
            EXPECT_GE(b->head->lag, 2) << s;
        } else {
            EXPECT_EQ(b->head->lag, 1) << s;
            EXPECT_EQ(b->count, 8) << s;
            // The old head hands the contact on once the current position passes the centre.
            const double behind = (ball_on(s, pruning).x - 2.0 * step) / step;
            EXPECT_EQ(b->before_head->switch_at, -(1 + static_cast<int>(std::floor(behind)))) << s;
        }
        korvel::circ_buffer_1float2int_free(b);
    }
    EXPECT_TRUE(distinguishes);
}

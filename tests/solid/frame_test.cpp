// Tests of the solid-interaction frame's pieces that need no host: atoms, layout sizes, bounds.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "host/console.h"
#include "interaction_frame.h"
#include "solid_test_util.h"

namespace {

using korvel::test::console_texts;
using korvel::test::integer;
using korvel::test::number;
using korvel::test::symbol;

// A float count drops its fraction toward zero (2.9 gives 2, -2.9 gives -2), and a value beyond
// the int range stops at INT_MAX or INT_MIN. These limits are set before conversion, because
// casting an out-of-range float or a NaN to int is undefined in C++.
TEST(SolidFrame, CountsSaturateAndNotANumberReadsZero) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        t_atom atom;
        int count;
    } cases[] = {
        {integer(7), 7},
        {integer(-3), -3},
        {integer(LONG_MAX), INT_MAX},
        {integer(LONG_MIN), INT_MIN},
        {number(2.9), 2},
        {number(-2.9), -2},
        {number(3e9), INT_MAX},
        {number(-3e9), INT_MIN},
        {number(inf), INT_MAX},
        {number(-inf), INT_MIN},
        {number(nan), 0},
        {symbol("seven"), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(korvel::solid::atom_count(c.atom), c.count) << c.count;
}

// The flag is compared as a value, not truncated as a count would be: 1.5 counts as 1 but does not
// select velocity. 0.9999999 still differs from 1 in single precision, so it too reads as false.
TEST(SolidFrame, OnlyExactlyOneSelectsTheVelocityReadout) {
    const struct {
        t_atom atom;
        bool velocity;
    } cases[] = {
        {integer(1), true},  {number(1.0), true},  {integer(0), false},        {number(1.5), false},
        {integer(2), false}, {integer(-1), false}, {number(0.9999999), false}, {symbol("1"), false},
    };
    for (const auto& c : cases) EXPECT_EQ(korvel::solid::atom_velocity_flag(c.atom), c.velocity);
}

// Creation lists may end early, so reading past the end must give zero, false or an empty rest
// instead of touching memory.
TEST(SolidFrame, AtomsPastTheEndReadAsNoAtom) {
    const t_atom list[] = {number(2.5), integer(1), symbol("x")};
    const korvel::solid::creation_atoms atoms(3, list);
    EXPECT_EQ(atoms.number(0), 2.5f);
    EXPECT_EQ(atoms.count(0), 2);
    EXPECT_TRUE(atoms.velocity_flag(1));
    EXPECT_EQ(atoms.number(2), 0.0f);
    // Position 3 is the first past the end. 1 << 40 would become 0 if cut to 32 bits and wrongly
    // read the first atom; INT64_MAX would overflow if anything were added to it.
    for (std::int64_t pos : {std::int64_t{3}, std::int64_t{1} << 40, std::int64_t{INT64_MAX}}) {
        EXPECT_EQ(atoms.number(pos), 0.0f);
        EXPECT_EQ(atoms.count(pos), 0);
        EXPECT_FALSE(atoms.velocity_flag(pos));
        EXPECT_EQ(atoms.remaining(pos), 0);
        EXPECT_EQ(atoms.from(pos), list + 3);
    }
    EXPECT_EQ(atoms.remaining(1), 2);
    EXPECT_EQ(atoms.from(1), list + 1);
    // An empty list may come with a null pointer, which must not be dereferenced.
    const korvel::solid::creation_atoms none(0, nullptr);
    EXPECT_EQ(none.remaining(0), 0);
    EXPECT_EQ(none.count(0), 0);
}

TEST(SolidFrame, LayoutSizesDoNotWrap) {
    EXPECT_EQ(korvel::solid::head_size(INT_MAX), 2 + std::int64_t{INT_MAX});
    // For 2 modes and 1 pickup: 3 base factors, 2 frequencies plus 2 decay times, and one block of
    // a pickup index with 2 weights, 10 atoms in all.
    EXPECT_EQ(korvel::solid::body_size(2, 1), 3 + 4 + 3);
    const std::int64_t n = INT_MAX;
    // The total is about 2^62, which 64 bits hold but 32 do not.
    EXPECT_EQ(korvel::solid::body_size(INT_MAX, INT_MAX), 3 + 2 * n + n * (n + 1));
    EXPECT_EQ(korvel::solid::add_saturating(INT64_MAX - 1, 5), INT64_MAX);
}

// A position to place the striker at, the position expected back, and the posts that go with it.
// An empty post list also marks the case as one where nothing is held.
struct bound_case {
    double x;
    double held;
    std::vector<std::string> posts;
};

// The bounds themselves are allowed: 10000 passes without a post, 10000.5 is pulled back to it.
// NaN has no side, and is expected at the upper bound.
std::vector<bound_case> bound_cases() {
    const std::string max = "obj~: object1 stopped at STRIKE_POS_MAX!";
    const std::string min = "obj~: object1 stopped at STRIKE_POS_MIN!";
    const double inf = std::numeric_limits<double>::infinity();
    return {
        {10000.0, 10000.0, {}},
        {-10000.0, -10000.0, {}},
        {3.5, 3.5, {}},
        {10000.5, 10000.0, {max}},
        {-10000.5, -10000.0, {min}},
        {inf, 10000.0, {max}},
        {-inf, -10000.0, {min}},
        {std::numeric_limits<double>::quiet_NaN(), 10000.0, {max}},
    };
}

TEST(SolidFrame, PointMassStrikerIsHeldWithinTheBounds) {
    inertial_obj* striker = inertial_obj_new();
    ASSERT_NE(striker, nullptr);
    for (const bound_case& c : bound_cases()) {
        SCOPED_TRACE(c.x);
        inertial_obj_set_state(striker, c.x, 2.0, 3.0);
        console_take();
        EXPECT_EQ(korvel::solid::hold_striker(striker, "obj~"), c.held);
        EXPECT_EQ(console_texts(), c.posts);
        const bool held = !c.posts.empty();
        // A held striker loses velocity and force along with its excess position; one within the
        // bounds keeps the 2 and 3 set above.
        EXPECT_EQ(inertial_obj_velocity(striker), held ? 0.0 : 2.0);
        EXPECT_EQ(striker->f, held ? 0.0 : 3.0);
        if (held) {
            EXPECT_EQ(inertial_obj_displacement(striker), c.held);
        }
    }
    inertial_obj_free(striker);
}

TEST(SolidFrame, ModalStrikerStopsOnlyItsFirstMode) {
    modal_obj* striker = modal_obj_new(2, 1);
    ASSERT_NE(striker, nullptr);
    modal_obj_set_base(striker, 1.0f, 1.0f, 1.0f);
    modal_obj_set_freq(striker, 0, 100.0f);
    modal_obj_set_freq(striker, 1, 200.0f);
    modal_obj_set_decay(striker, 0, 1.0f);
    modal_obj_set_decay(striker, 1, 1.0f);
    modal_obj_update_coeffs(striker, 44100.0f);
    for (const bound_case& c : bound_cases()) {
        SCOPED_TRACE(c.x);
        // Mode 1 carries no displacement, so the striker's displacement is mode 0's.
        modal_obj_set_state(striker, 0, c.x, 2.0, 3.0);
        // Values unlike mode 0's show that the hold leaves this mode's velocity and force alone.
        modal_obj_set_state(striker, 1, 0.0, 5.0, 7.0);
        console_take();
        EXPECT_EQ(korvel::solid::hold_striker(striker, "obj~"), c.held);
        EXPECT_EQ(console_texts(), c.posts);
        double x, v, f;
        modal_obj_get_state(striker, 1, &x, &v, &f);
        EXPECT_EQ(v, 5.0);
        EXPECT_EQ(f, 7.0);
        if (!c.posts.empty()) {
            modal_obj_get_state(striker, 0, &x, &v, &f);
            EXPECT_EQ(x, c.held);
            EXPECT_EQ(v, 0.0);
            EXPECT_EQ(f, 0.0);
        }
    }
    modal_obj_free(striker);
}

}  // namespace

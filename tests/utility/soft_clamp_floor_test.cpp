// soft_clamp~ under the signal routines' flush-to-zero: its state keeps out of the subnormal range.
#include <cfloat>
#include <cmath>
#include <vector>

#include "instance_fixture.h"
#include "signals.h"

namespace korvel::test {
namespace {

// Whether a sample is neither 0 nor a normal float: what the follower must never give out.
bool subnormal(float x) { return x != 0.0f && std::fabs(x) < FLT_MIN; }

// A "reset" to a subnormal value is a value other than 0, so the follower must not hold as it
// does at 0: it starts from the smallest normal float of the value's sign and climbs by the band
// factor (2 per sample at 8000 Hz with expmax 256) until it takes the input.
TEST(SoftClampFloor, SubnormalResetStartsFromTheNormalFloor) {
    const float resets[] = {1e-40f, -1e-40f, FLT_TRUE_MIN, -FLT_TRUE_MIN};
    for (float value : resets) {
        instance r("soft_clamp~", "256.0", audio_settings{8000.0f});
        r.h.send(r.id, 0, "reset", std::vector<t_atom>{[value] {
                     t_atom a;
                     atom_setfloat(&a, value);
                     return a;
                 }()});
        const float target = std::copysign(1.0f, value);
        const std::vector<float> out = r.render(256, {std::vector<float>(256, target)});
        EXPECT_EQ(out[0], std::copysign(2 * FLT_MIN, value)) << value;
        EXPECT_EQ(out[255], target) << value;
        for (float x : out) ASSERT_FALSE(subnormal(x)) << value;
    }
}

// Silence after a signal, then a step, at block sizes 1, 64 and 1000: the output sinks to the
// normal floor and no further, and every block size gives the same samples.
TEST(SoftClampFloor, SilenceSinksToTheNormalFloorAtEveryBlockSize) {
    std::vector<float> in(6000, 0.0f);
    for (std::size_t k = 0; k < 100; ++k) in[k] = 0.5f;
    for (std::size_t k = 5000; k < in.size(); ++k) in[k] = 0.25f;
    std::vector<std::vector<float>> renders;
    for (int block : {1, 64, 1000}) {
        instance r("soft_clamp~", "256.0", audio_settings{8000.0f, block});
        renders.push_back(r.render(static_cast<long>(in.size()), {in}));
    }
    const std::vector<float>& out = renders.front();
    EXPECT_EQ(out[4999], FLT_MIN);
    EXPECT_EQ(out[5999], 0.25f);
    for (float x : out) ASSERT_FALSE(subnormal(x));
    for (const std::vector<float>& other : renders) EXPECT_TRUE(same_bits(out, other));
}

}  // namespace
}  // namespace korvel::test

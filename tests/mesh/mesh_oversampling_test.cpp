// grid_still~ and grid_moving~ with a downsampling ratio above 1: the mesh runs faster than the
// host, each input sample held for the mesh steps that fall on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "headless/headless.h"
#include "host/console.h"

namespace korvel::test {
namespace {

constexpr float host_rate = 44100.0f;
constexpr int block = 64;

// An instance with a short lossy tube (0.3 x 0.06 m) and its listener and sources 0.1 m apart.
struct oversampled {
    host h;
    int id = -1;
    bool moving;
    oversampled(bool is_moving, float ratio) : moving(is_moving) {
        EXPECT_TRUE(h.set_audio(host_rate, block));
        id = moving ? h.create("grid_moving~") : h.create("grid_still~", "1");
        EXPECT_GE(id, 0);
        const int c = moving ? 2 : 1;  // the ratio's inlet
        h.send_float(id, c, ratio);
        h.send_list(id, c + 1, "0.3 0.06");
        if (!moving) h.send_list(id, c + 2, "0.1");
        h.send_float(id, moving ? c + 2 : c + 3, 0.2);
        h.send_list(id, moving ? c + 3 : c + 4, "0.9 0.0 0.0");
        h.send_list(id, moving ? c + 4 : c + 5, "0.8 0.0 0.0");
        if (moving) h.set_signal_constant(id, 1, 0.1f);
    }
    std::vector<float> render(std::vector<float> in) {
        const int blocks = static_cast<int>(in.size()) / block;
        h.set_signal(id, 0, std::move(in));
        EXPECT_TRUE(h.run(blocks));
        return h.signal_output(id, 0);
    }
};

std::vector<float> impulse_at(long sample, long length) {
    std::vector<float> in(static_cast<std::size_t>(length), 0.0f);
    in[static_cast<std::size_t>(sample)] = 1.0f;
    return in;
}

// Amplitude of the component at f Hz of x, by correlation with a sine and a cosine.
double amplitude_at(const std::vector<float>& x, double f) {
    double re = 0.0, im = 0.0;
    const double w = 2.0 * M_PI * f / host_rate;
    for (std::size_t k = 0; k < x.size(); ++k) {
        re += x[k] * std::cos(w * static_cast<double>(k));
        im += x[k] * std::sin(w * static_cast<double>(k));
    }
    return 2.0 * std::hypot(re, im) / static_cast<double>(x.size());
}

}  // namespace

// At ratio 2 every input sample feeds two mesh steps: an impulse at sample 1 of a block enters
// two steps after one at sample 0 would, and comes out one host sample later.
TEST(MeshOversampling, AnImpulseInsideABlockReachesTheMesh) {
    for (bool moving : {false, true}) {
        SCOPED_TRACE(moving ? "grid_moving~" : "grid_still~");
        const long length = 40L * block;
        const long first = 3L * block;
        const std::vector<float> at0 = oversampled(moving, 2.0f).render(impulse_at(first, length));
        const std::vector<float> at1 = oversampled(moving, 2.0f).render(impulse_at(first + 1, length));
        ASSERT_EQ(at1.size(), static_cast<std::size_t>(length));
        float loudest = 0.0f;
        for (long k = 0; k + 1 < length; ++k) {
            loudest = std::max(loudest, std::fabs(at1[k + 1]));
            ASSERT_NEAR(at1[k + 1], at0[k], 1e-6f) << "sample " << k + 1;
        }
        EXPECT_GT(loudest, 0.01f);
    }
}

// Ratio 2 (and 3) at 44100 Hz puts the mesh's Nyquist at 44100 Hz (66150 Hz): a sine the
// host can carry comes out at its own frequency, not at an alias of the block rate.
TEST(MeshOversampling, ASineComesOutAtItsOwnFrequency) {
    struct sine_case {
        bool moving;
        float ratio;
        double hz;
    };
    const sine_case cases[] = {{false, 2.0f, 1500.0}, {false, 3.0f, 4100.0}, {true, 2.0f, 2700.0}, {true, 4.0f, 900.0}};
    for (const sine_case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.moving ? "grid_moving~" : "grid_still~") << " ratio " << c.ratio << " at "
                                        << c.hz << " Hz");
        const long length = 160L * block;
        std::vector<float> in(static_cast<std::size_t>(length));
        for (long k = 0; k < length; ++k) in[k] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * c.hz * k / host_rate));
        const std::vector<float> out = oversampled(c.moving, c.ratio).render(in);
        // The last half, past the tube's onset.
        const std::vector<float> tail(out.begin() + length / 2, out.end());
        std::vector<std::pair<double, double>> spectrum;  // Hz, amplitude
        for (double f = 50.0; f < 20000.0; f += 10.0) spectrum.push_back({f, amplitude_at(tail, f)});
        const auto peak = std::max_element(spectrum.begin(), spectrum.end(),
                                           [](const auto& a, const auto& b) { return a.second < b.second; });
        EXPECT_NEAR(peak->first, c.hz, 10.0);
        // Nothing else comes near it: no image of the held samples, no alias of the block rate.
        double other = 0.0;
        for (const auto& [f, a] : spectrum) {
            if (std::fabs(f - peak->first) > 50.0) other = std::max(other, a);
        }
        EXPECT_GT(peak->second, 20.0 * other) << "next strongest " << other;
    }
}

// A ratio beyond the bound is taken as the bound, and the console says so.
TEST(MeshOversampling, ARatioBeyondTheBoundIsTakenAsTheBound) {
    for (bool moving : {false, true}) {
        const std::string name = moving ? "grid_moving~" : "grid_still~";
        console_take();
        oversampled beyond(moving, 50.0f);
        std::vector<std::string> texts;
        for (const console_entry& e : console_take()) texts.push_back(e.text);
        EXPECT_NE(std::find(texts.begin(), texts.end(), name + ": Downsampling ratio > 8!!! Forcing to 8."),
                  texts.end())
            << name;
        oversampled bound(moving, 8.0f);
        for (const console_entry& e : console_take()) EXPECT_EQ(e.text.find("Forcing"), std::string::npos) << e.text;
        const std::vector<float> in = impulse_at(5, 12L * block);
        EXPECT_EQ(beyond.render(in), bound.render(in)) << name;
    }
}

}  // namespace korvel::test

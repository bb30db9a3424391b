// Solid-interaction objects driven to a non-finite state: the block is silenced, and the next valid input sounds as on
// a fresh instance.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "headless/headless.h"
#include "host/console.h"

namespace korvel::test {
namespace {

constexpr int block = 64;
constexpr int second = 44100 / block;

struct poisoning {
    const char* name;
    const char* args;
    std::vector<std::string> poison;  // messages to inlet 0, as a patch writes them
    std::vector<std::string> valid;   // the valid input that follows, and starts a fresh instance
    int outlet;
};

// The bell of the README's patch struck by a hammer of -1e38 m/s, and the bowed string of the
// example patch with every friction number at 1e38.
const poisoning cases[] = {
    {"hit_mass_bell~",
     "200000 1.5 0.05 0.02 6 1 1 1 1 200 220 440 528 660 880 1310 3.0 2.4 1.6 1.2 0.9 0.5 0 1 0.8 0.6 0.7 0.5 0.3",
     {"strike -1e38"},
     {"strike -1"},
     0},
    {"rub_bell_strand~",
     "10000 1 0.4 0.3 0.5 0.7 0.1 2 0 1 1 0 1 1 1 0.05 1000 0 0.001 0.2 0.464 700 0.00138 1",
     {"start_bowing 0.1", "nteract_pressr 1e38 1e38 1e38 1e38 1e38 1e38 1e38 1e38 1e38"},
     {"nteract_pressr 10000 1 0.4 0.3 0.5 0.7 0.1 2 0", "start_bowing 0.1"},
     1},
};

struct measure {
    bool finite = true;
    double rms = 0;
    float peak = 0;
};

measure of(const std::vector<float>& x, std::size_t from) {
    measure m;
    double sum = 0;
    for (std::size_t k = 0; k < x.size(); ++k) {
        if (!std::isfinite(x[k])) m.finite = false;
        if (k < from || !std::isfinite(x[k])) continue;
        sum += static_cast<double>(x[k]) * x[k];
        m.peak = std::max(m.peak, std::fabs(x[k]));
    }
    m.rms = std::sqrt(sum / static_cast<double>(x.size() - from));
    return m;
}

TEST(SolidRecovery, NextValidInputSoundsAsOnAFreshInstance) {
    for (const poisoning& c : cases) {
        korvel::host h;
        ASSERT_TRUE(h.set_audio(44100.0f, block));
        const int poisoned = h.create(c.name, c.args);
        const int fresh = h.create(c.name, c.args);
        ASSERT_GE(poisoned, 0) << c.name;
        ASSERT_GE(fresh, 0) << c.name;
        for (const std::string& m : c.poison) h.send_message(poisoned, 0, m);
        ASSERT_TRUE(h.run(second));
        for (const std::string& m : c.valid) {
            h.send_message(poisoned, 0, m);
            h.send_message(fresh, 0, m);
        }
        ASSERT_TRUE(h.run(second));
        console_take();
        const std::size_t from = static_cast<std::size_t>(second) * block;
        const measure got = of(h.signal_output(poisoned, c.outlet), from);
        const measure want = of(h.signal_output(fresh, c.outlet), from);
        EXPECT_TRUE(got.finite) << c.name;
        ASSERT_GT(want.rms, 0) << c.name;
        // Only the resonators' dither, drawn in another order, tells the two apart.
        EXPECT_NEAR(got.rms, want.rms, want.rms * 1e-3) << c.name;
        EXPECT_NEAR(got.peak, want.peak, want.peak * 1e-3) << c.name;
    }
}

}  // namespace
}  // namespace korvel::test

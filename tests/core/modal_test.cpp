// Modal resonator: against the damped sinusoid, its response matrices, its clamps and switch
// test, and to the bit against the plain transcription of its sample step.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "core_test_util.h"
#include "modal_transcription.h"
#include "solid/modal_obj.h"

using korvel::test::on_fresh_stream;
using korvel::test::reports_take;
using korvel::test::same_bits;
using korvel::test::transcribed_add_force;
using korvel::test::transcribed_correct;
using korvel::test::transcribed_displacement;
using korvel::test::transcribed_load;
using korvel::test::transcribed_modal;
using korvel::test::transcribed_predict;
using korvel::test::transcribed_velocity;

namespace {

constexpr float fs = 44100;
const double pi = std::acos(-1.0);

struct mode_spec {
    float freq, t_e;
};

// A resonator with the given modes, base factors 1 and weights that differ per pickup.
modal_obj* make_bank(const std::vector<mode_spec>& modes, int picks) {
    modal_obj* obj = modal_obj_new(static_cast<int>(modes.size()), picks);
    for (int i = 0; i < static_cast<int>(modes.size()); ++i) {
        modal_obj_set_freq(obj, i, modes[i].freq);
        modal_obj_set_decay(obj, i, modes[i].t_e);
        for (int j = 0; j < picks; ++j) modal_obj_set_weight(obj, i, j, 1.0f / static_cast<float>(1 + i + 2 * j));
    }
    modal_obj_set_base(obj, 1, 1, 1);
    modal_obj_update_coeffs(obj, fs);
    reports_take();
    return obj;
}

TEST(ModalObj, SingleModeFollowsDampedSinusoid) {
    const double f = 440, g = 0.25;
    modal_obj* obj = make_bank({{440, 0.25}}, 1);
    modal_obj_set_state(obj, 0, 1.0, 0, 0);
    // The trapezoidal rule maps the analog poles -1/g +- i*wd bilinearly; that mapping is the
    // rule's known frequency (and decay) warping.
    const double wd = std::sqrt(4 * pi * pi * f * f - 1 / (g * g));
    const std::complex<double> s(-1 / g, wd);
    const std::complex<double> z = (1.0 + s / (2.0 * fs)) / (1.0 - s / (2.0 * fs));
    const double theta = std::arg(z), sigma = -std::log(std::abs(z));
    EXPECT_NEAR(theta * fs / wd, 1, 1e-3);
    EXPECT_NEAR(sigma * fs * g, 1, 1e-3);
    double worst = 0;
    for (int n = 1; n <= 44100; ++n) {
        modal_obj_predict(obj);
        modal_obj_correct(obj);
        const double expected = std::exp(-sigma * n) * (std::cos(theta * n) + sigma / theta * std::sin(theta * n));
        worst = std::max(worst, std::fabs(modal_obj_displacement(obj, 0) - expected));
    }
    EXPECT_LT(worst, 2e-3);
    modal_obj_free(obj);
}

// The transfer function of one mode, x'' + (2/g) x' + (2 pi f)^2 x = force, with the trapezoidal
// rule's s = 2 Fs (z - 1) / (z + 1) substituted, run as a difference equation: an oracle of every
// coefficient that does not go through them. A force F at one pickup enters as weight * gain * F.
TEST(ModalObj, ForcedModeFollowsItsTransferFunction) {
    struct {
        float freq, t_e, weight, gain;
    } cases[] = {{440, 0.25f, 0.75f, 2.5f}, {60, 3, 1, 1}, {15000, 0.01f, -0.5f, 0.8f}};
    for (auto& c : cases) {
        modal_obj* obj = modal_obj_new(1, 2);
        modal_obj_set_freq(obj, 0, c.freq);
        modal_obj_set_decay(obj, 0, c.t_e);
        modal_obj_set_weight(obj, 0, 1, c.weight);
        modal_obj_set_base(obj, 1, 1, c.gain);
        modal_obj_update_coeffs(obj, fs);
        reports_take();
        const double Fs = fs, g = c.t_e, w2 = 4 * pi * pi * static_cast<double>(c.freq) * c.freq;
        const double a = 4 * Fs * Fs + 4 * Fs / g + w2, b = 2 * w2 - 8 * Fs * Fs, cc = 4 * Fs * Fs - 4 * Fs / g + w2;
        const double F = 3, u = F * c.weight * c.gain;
        double x1 = 0, x2 = 0, v1 = 0, v2 = 0, peak_x = 0, peak_v = 0, worst_x = 0, worst_v = 0;
        for (int n = 0; n < 20000; ++n) {
            modal_obj_predict(obj);
            if (n == 0) modal_obj_add_force(obj, 1, F);
            modal_obj_correct(obj);
            const double u0 = n == 0 ? u : 0, u1 = n == 1 ? u : 0, u2 = n == 2 ? u : 0;
            const double x = (-b * x1 - cc * x2 + u0 + 2 * u1 + u2) / a;
            const double v = (-b * v1 - cc * v2 + 2 * Fs * (u0 - u2)) / a;
            x2 = x1, x1 = x, v2 = v1, v1 = v;
            peak_x = std::max(peak_x, std::fabs(x));
            peak_v = std::max(peak_v, std::fabs(v));
            worst_x = std::max(worst_x, std::fabs(modal_obj_displacement(obj, 0) - x));
            worst_v = std::max(worst_v, std::fabs(modal_obj_velocity(obj, 0) - v));
        }
        // The tolerance covers rounding and the +-1e-10 dither force of every sample.
        EXPECT_LT(worst_x, 1e-7 * peak_x) << c.freq;
        EXPECT_LT(worst_v, 1e-7 * peak_v) << c.freq;
        modal_obj_free(obj);
    }
}

TEST(ModalObj, ForceMovesSumsByResponseMatrix) {
    modal_obj* obj = make_bank({{200, 1}, {523, 0.4}, {1311, 0.2}, {2900, 0.1}, {7000, 0.05}}, 3);
    modal_obj_set_state(obj, 1, 0.3, -20, 0);
    for (int j = 0; j < 3; ++j) {
        const double F = 1000.0 * (j + 1);
        modal_obj_predict(obj);
        const double x0 = modal_obj_displacement(obj, j), v0 = modal_obj_velocity(obj, j);
        modal_obj_add_force(obj, j, F);
        // A force changes only the force term until the closing half.
        EXPECT_EQ(modal_obj_displacement(obj, j), x0);
        modal_obj_correct(obj);
        const matrix* m = modal_obj_pick_matrix(obj, j);
        // The tolerance covers the rounding of the sums themselves; the dither of +-1e-10 per mode
        // adds far less.
        EXPECT_NEAR(modal_obj_displacement(obj, j) - x0, F * m->row[0][0], 1e-14);
        EXPECT_NEAR(modal_obj_velocity(obj, j) - v0, F * m->row[1][0], 1e-12);
        EXPECT_GT(std::fabs(F * m->row[0][0]), 1e-8);
    }
    EXPECT_NE(modal_obj_pick_matrix(obj, 0)->row[0][0], modal_obj_pick_matrix(obj, 2)->row[0][0]);
    modal_obj_free(obj);
}

TEST(ModalObj, PickMatricesSumEveryModeOnOrOffActiveOrNot) {
    // Mode 1 lies above the band and is switched off; only mode 0 stays active. Each pick matrix
    // still holds weight * c5 and weight * c6 of all three modes, with c5 = D / 4, c6 = Fs D / 2.
    const std::vector<mode_spec> modes = {{300, 1}, {30000, 1}, {5000, 0.1f}};
    modal_obj* obj = make_bank(modes, 2);
    EXPECT_EQ(modal_obj_mode_flag(obj, 1), 0);
    modal_obj_set_active_modes(obj, 1);
    modal_obj_update_coeffs(obj, fs);
    reports_take();
    for (int j = 0; j < 2; ++j) {
        double x = 0, v = 0;
        for (int i = 0; i < 3; ++i) {
            const double f = modes[i].freq, g = modes[i].t_e, Fs = fs;
            const double D = 1 / (Fs / g + Fs * Fs + pi * pi * f * f);
            const double w = 1.0f / static_cast<float>(1 + i + 2 * j);
            x += w * D / 4;
            v += w * Fs * D / 2;
        }
        EXPECT_NEAR(modal_obj_pick_matrix(obj, j)->row[0][0], x, 1e-12 * x) << j;
        EXPECT_NEAR(modal_obj_pick_matrix(obj, j)->row[1][0], v, 1e-12 * v) << j;
    }
    modal_obj_free(obj);
}

TEST(ModalObj, PickupsReadOneSumAndPickStateWeighs) {
    modal_obj* obj = make_bank({{300, 1}, {800, 1}}, 2);
    modal_obj_set_state(obj, 0, 1, 0, 0);
    modal_obj_set_state(obj, 1, 2, 0, 0);
    EXPECT_EQ(modal_obj_displacement(obj, 0), modal_obj_displacement(obj, 1));
    EXPECT_EQ(modal_obj_displacement(obj, 0), 3.0);
    double x0, v0, x1, v1;
    modal_obj_pick_state(obj, 0, &x0, &v0);
    modal_obj_pick_state(obj, 1, &x1, &v1);
    EXPECT_EQ(x0, 1.0 + 2.0 * static_cast<double>(1.0f / 2));
    EXPECT_EQ(x1, static_cast<double>(1.0f / 3) + 2.0 * static_cast<double>(1.0f / 4));
    modal_obj_free(obj);
}

TEST(ModalObj, SwitchTestAtTheBandEdge) {
    modal_obj* obj = modal_obj_new(3, 1);
    const float freqs[] = {100, 22050, 22100};
    for (int i = 0; i < 3; ++i) {
        modal_obj_set_freq(obj, i, freqs[i]);
        modal_obj_set_decay(obj, i, 1);
    }
    modal_obj_set_base(obj, 1, 1, 1);
    reports_take();
    modal_obj_update_coeffs(obj, fs);
    EXPECT_EQ(reports_take(), (std::vector<std::string>{"Mode no.0 switched on.", "Mode no.1 switched on."}));
    modal_obj_update_coeffs(obj, fs);
    EXPECT_TRUE(reports_take().empty());
    modal_obj_set_state(obj, 1, 5, 5, 5);
    modal_obj_set_freq(obj, 1, 22100);
    modal_obj_update_coeffs(obj, fs);
    EXPECT_EQ(reports_take(), std::vector<std::string>{"Mode no.1 switched off."});
    double x, v, f;
    modal_obj_get_state(obj, 1, &x, &v, &f);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(f, 0);
    // Back on, the mode starts from rest; a hand switch posts even when nothing changes.
    modal_obj_set_freq(obj, 1, 500);
    modal_obj_update_coeffs(obj, fs);
    modal_obj_switch_mode(obj, 1, 1);
    modal_obj_switch_mode(obj, 1, 2);
    EXPECT_EQ(reports_take(), (std::vector<std::string>{"Mode no.1 switched on.", "Mode no.1 switched on.",
                                                        "Flag of legality of frequency must be 0 or 1."}));
    EXPECT_EQ(modal_obj_mode_flag(obj, 1), 1);
    modal_obj_free(obj);
}

TEST(ModalObj, SetterMessages) {
    modal_obj* obj = modal_obj_new(3, 2);
    reports_take();
    struct {
        void (*call)(modal_obj*);
        std::vector<std::string> texts;
    } cases[] = {
        {[](modal_obj* o) { modal_obj_set_freq(o, 1, 0); }, {"warning: setting Freq01 = 0."}},
        {[](modal_obj* o) { modal_obj_set_freq(o, 2, -5); }, {"warning: setting Freq02 = 0."}},
        {[](modal_obj* o) { modal_obj_set_freq(o, 0, NAN); }, {"warning: setting Freq00 = 0."}},
        {[](modal_obj* o) { modal_obj_set_freq(o, 3, 100); }, {"mode no.3 does not exist!"}},
        {[](modal_obj* o) { modal_obj_set_decay(o, -1, 1); }, {"mode no.-1 does not exist!"}},
        {[](modal_obj* o) { modal_obj_set_decay(o, 2, 0); }, {"warning: t_e of mode no.2 <= 0?! Is set to 0.000000."}},
        {[](modal_obj* o) { modal_obj_set_decay(o, 1, NAN); },
         {"warning: t_e of mode no.1 <= 0?! Is set to 0.000000."}},
        {[](modal_obj* o) { modal_obj_set_weight(o, 0, 2, 1); }, {"mode no.0 or pick no.2 do not exist!"}},
        {[](modal_obj* o) { modal_obj_set_weight(o, 3, 0, 1); }, {"mode no.3 or pick no.0 do not exist!"}},
        {[](modal_obj* o) { modal_obj_set_active_modes(o, 4); },
         {"Modal object has 3 modes. You can not activate more at runtime.", "Number of active modes: 3"}},
        {[](modal_obj* o) { modal_obj_set_active_modes(o, -1); },
         {"Modal object has 3 modes. You can not activate more at runtime.", "Number of active modes: 3"}},
        {[](modal_obj* o) { modal_obj_set_active_modes(o, 2); }, {"Number of active modes: 2"}},
    };
    for (auto& c : cases) {
        c.call(obj);
        EXPECT_EQ(reports_take(), c.texts);
    }
    EXPECT_EQ(obj->modes[0].freq, 0.0f);
    EXPECT_EQ(obj->modes[2].t_e, 1e-10f);
    EXPECT_EQ(obj->modes[1].t_e, 1e-10f);
    EXPECT_EQ(obj->n_active, 2);
    modal_obj_free(obj);
}

TEST(ModalObj, NoActiveModesStillDrawsOncePerPredict) {
    on_fresh_stream([] {
        modal_obj* obj = make_bank({{300, 1}, {900, 1}}, 1);
        modal_obj_set_state(obj, 0, 1, 1, 0);
        modal_obj_set_active_modes(obj, 0);
        modal_obj_predict(obj);
        modal_obj_correct(obj);
        modal_obj_predict(obj);
        modal_obj_correct(obj);
        EXPECT_EQ(modal_obj_displacement(obj, 0), 0.0);
        EXPECT_EQ(modal_obj_velocity(obj, 0), 0.0);
        EXPECT_EQ(korvel::random15::draw(), 6334);  // the third draw of a fresh stream
        modal_obj_free(obj);
    });
    reports_take();
}

TEST(ModalObj, RefusedSizesGiveNoResonator) {
    // The large ones would each be granted by the system's lazy zero-filled memory and then fill
    // the machine while the pickups are made or the modes set.
    const int sizes[][2] = {{0, 1},          {1, 0},         {-4, 2},       {INT_MAX, INT_MAX},
                            {3, 1000000000}, {250000000, 1}, {1000000, 300}};
    for (auto& s : sizes) EXPECT_EQ(modal_obj_new(s[0], s[1]), nullptr) << s[0] << " modes, " << s[1] << " pickups";
    EXPECT_EQ(modal_obj_free(nullptr), 0);
    // Large but reasonable banks are made.
    const int made[][2] = {{100000, 2}, {64, 100000}, {1000000, 16}};
    for (auto& s : made) {
        modal_obj* obj = modal_obj_new(s[0], s[1]);
        EXPECT_NE(obj, nullptr) << s[0] << " modes, " << s[1] << " pickups";
        modal_obj_free(obj);
    }
}

TEST(ModalObj, BadFactorsGiveFiniteOutput) {
    // A frequency factor that is not a number switches the modes off; a decay factor that is
    // not a number or not positive gets the decay-time floor, which damps the mode at once.
    struct {
        float freq_factor, decay_factor;
        std::vector<std::string> texts;
    } cases[] = {
        {NAN, 1, {"Mode no.0 switched off.", "Mode no.1 switched off."}},
        {1, NAN, {}},
        {1, -2, {}},
        {1, 0, {}},
    };
    for (auto& c : cases) {
        modal_obj* obj = make_bank({{300, 1}, {900, 1}}, 1);
        modal_obj_set_base(obj, c.freq_factor, c.decay_factor, 1);
        modal_obj_update_coeffs(obj, fs);
        EXPECT_EQ(reports_take(), c.texts);
        EXPECT_TRUE(std::isfinite(modal_obj_pick_matrix(obj, 0)->row[0][0]));
        EXPECT_TRUE(std::isfinite(modal_obj_pick_matrix(obj, 0)->row[1][0]));
        for (int n = 0; n < 100; ++n) {
            modal_obj_predict(obj);
            modal_obj_add_force(obj, 0, 1);
            modal_obj_correct(obj);
            ASSERT_TRUE(std::isfinite(modal_obj_displacement(obj, 0)));
            ASSERT_TRUE(std::isfinite(modal_obj_velocity(obj, 0)));
        }
        EXPECT_TRUE(same_bits(obj->freq_factor, c.freq_factor)) << "the stored factor stays as it came";
        modal_obj_free(obj);
    }
}

// The same scripted run of forces and parameter changes, through the fused step or through the
// transcription; each on its own fresh random stream, so both draw the same dither.
template <bool Fused>
std::vector<double> scripted_run(int n_modes, int samples) {
    std::vector<double> out;
    on_fresh_stream([&] {
        std::vector<mode_spec> modes;
        for (int i = 0; i < n_modes; ++i) modes.push_back({80.0f * (i + 1) * (1 + 0.01f * i), 2.0f / (1 + i)});
        modal_obj* obj = make_bank(modes, 3);
        transcribed_modal t;
        if (!Fused) transcribed_load(t, obj, false);
        auto predict = [&] { Fused ? modal_obj_predict(obj) : transcribed_predict(t); };
        auto force = [&](int pick, double F) {
            Fused ? modal_obj_add_force(obj, pick, F) : transcribed_add_force(t, pick, F);
        };
        auto correct = [&] { Fused ? modal_obj_correct(obj) : transcribed_correct(t); };
        auto read = [&] {
            out.push_back(Fused ? modal_obj_displacement(obj, 0) : transcribed_displacement(t));
            out.push_back(Fused ? modal_obj_velocity(obj, 2) : transcribed_velocity(t));
        };
        for (int n = 0; n < samples; ++n) {
            if (n == samples / 4) {
                modal_obj_set_active_modes(obj, n_modes - 3);
                if (!Fused) transcribed_load(t, obj, false);
            }
            if (n == samples / 3) {
                modal_obj_switch_mode(obj, 1, 0);
                modal_obj_switch_mode(obj, n_modes / 2, 0);
                if (!Fused) transcribed_load(t, obj, false);
            }
            if (n == samples / 2) {
                modal_obj_set_base(obj, 1.01f, 0.8f, 2.5f);
                modal_obj_set_weight(obj, 0, 1, -0.7f);
                modal_obj_update_coeffs(obj, fs);
                modal_obj_set_active_modes(obj, n_modes);
                if (!Fused) transcribed_load(t, obj, true);
            }
            const double F = (n % 97 < 3) ? 50.0 * ((n % 7) - 3) : 0.0;
            predict();
            // Samples without a contact readout take the step in one pass; a crowd of forces
            // overflows the queue.
            if (n % 3 != 0) read();
            force(0, F);
            force(1 + n % 2, 0.5 * F);
            if (n % 11 == 0)
                for (int k = 0; k < 2 * modal_force_queue; ++k) force(k % 3, 0.1 * k - F);
            correct();
            read();
            if (n % 5 == 0) force(2, 0.25 * F);  // forces before the next predict enter its open-loop half
        }
        modal_obj_free(obj);
    });
    reports_take();
    return out;
}

TEST(ModalObj, FusedStepMatchesTranscriptionToTheBit) {
    for (int n_modes : {5, 64, 257}) {
        const std::vector<double> fused = scripted_run<true>(n_modes, 4000);
        const std::vector<double> plain = scripted_run<false>(n_modes, 4000);
        ASSERT_EQ(fused.size(), plain.size());
        size_t mismatches = 0;
        for (size_t k = 0; k < fused.size(); ++k) mismatches += !same_bits(fused[k], plain[k]);
        EXPECT_EQ(mismatches, 0u) << n_modes << " modes";
        EXPECT_NE(fused[fused.size() / 2], 0.0);
    }
}

// Calls in any order, not only the per-sample one: predicts without a correct, forces before a
// predict and beyond the queue, readouts anywhere, and states, weights, switches and active
// counts set between the halves. The transcription applies each call when it is made, so the fused step's
// deferred work must land the same. Seeded; the seed is in the failure message.
TEST(ModalObj, FusedStepMatchesTranscriptionInAnyCallOrder) {
    const unsigned seed = 7;
    std::mt19937 rng(seed);
    size_t mismatches = 0, compared = 0;
    for (int trial = 0; trial < 200; ++trial) {
        const int n_modes = 1 + static_cast<int>(rng() % 40), n_picks = 1 + static_cast<int>(rng() % 3);
        std::vector<int> ops, args;
        for (int k = 0; k < 400; ++k) {
            ops.push_back(static_cast<int>(rng() % 100));
            args.push_back(static_cast<int>(rng() % 2001) - 1000);
        }
        std::vector<double> out[2];
        for (int fused = 0; fused < 2; ++fused) {
            on_fresh_stream([&] {
                std::vector<mode_spec> modes;
                for (int i = 0; i < n_modes; ++i) modes.push_back({100.0f * (i + 1), 0.5f});
                modal_obj* obj = make_bank(modes, n_picks);
                transcribed_modal t;
                transcribed_load(t, obj, false);
                for (size_t k = 0; k < ops.size(); ++k) {
                    const int op = ops[k], a = args[k], index = std::abs(a);
                    if (op < 25) {
                        fused ? modal_obj_predict(obj) : transcribed_predict(t);
                    } else if (op < 50) {
                        const double F = 0.1 * a;
                        fused ? modal_obj_add_force(obj, index % n_picks, F)
                              : transcribed_add_force(t, index % n_picks, F);
                    } else if (op < 70) {
                        fused ? modal_obj_correct(obj) : transcribed_correct(t);
                    } else if (op < 85) {
                        out[fused].push_back(fused ? modal_obj_displacement(obj, 0) : transcribed_displacement(t));
                        out[fused].push_back(fused ? modal_obj_velocity(obj, 0) : transcribed_velocity(t));
                    } else if (op < 90) {
                        const int n = index % (n_modes + 1);
                        modal_obj_set_active_modes(obj, n);
                        transcribed_load(t, obj, false);
                        for (int i = n; i < n_modes; ++i) t.modes[i].x = t.modes[i].v = t.modes[i].f = 0;
                    } else if (op < 95) {
                        modal_obj_switch_mode(obj, index % n_modes, index % 2);
                        transcribed_load(t, obj, false);
                    } else if (op < 97) {
                        // A new weight serves the force inputs made after it.
                        const int i = index % n_modes, j = (index / 7) % n_picks;
                        modal_obj_set_weight(obj, i, j, 0.01f * static_cast<float>(a));
                        t.modes[i].weights[j] = modal_obj_weight(obj, i, j);
                    } else {
                        const int i = index % n_modes;
                        const double x = 1e-4 * a, v = 0.1 * a, f = 0.5;
                        if (fused)
                            modal_obj_set_state(obj, i, x, v, f);
                        else
                            t.modes[i].x = x, t.modes[i].v = v, t.modes[i].f = f;
                    }
                }
                modal_obj_free(obj);
            });
        }
        reports_take();
        ASSERT_EQ(out[0].size(), out[1].size());
        for (size_t k = 0; k < out[0].size(); ++k) mismatches += !same_bits(out[1][k], out[0][k]);
        compared += out[0].size();
    }
    EXPECT_EQ(mismatches, 0u) << "of " << compared << " readouts, seed " << seed;
    EXPECT_GT(compared, 10000u);
}

TEST(ModalObj, SettersOnAnotherThreadFirstCarryOutTheDeferredPass) {
    // Handlers run between signal blocks, on whatever thread sends: a setter there acts on the
    // state of the calls made so far, with the pending predict and force carried out first.
    modal_obj* obj = make_bank({{200, 0.5f}, {300, 0.5f}}, 1);
    modal_obj* twin = make_bank({{200, 0.5f}, {300, 0.5f}}, 1);
    for (modal_obj* o : {obj, twin})
        on_fresh_stream([o] {
            for (int k = 0; k < 3; ++k) {
                modal_obj_predict(o);
                modal_obj_add_force(o, 0, 1.0);
                modal_obj_correct(o);
            }
            modal_obj_predict(o);
            modal_obj_add_force(o, 0, 0.5);
        });
    std::thread message_thread([obj] { modal_obj_set_weight(obj, 1, 0, 0.5f); });
    message_thread.join();
    modal_obj_set_weight(twin, 1, 0, 0.5f);
    reports_take();
    for (modal_obj* o : {obj, twin}) {
        EXPECT_EQ(o->predict_pending, 0);
        EXPECT_EQ(o->n_queued, 0);
    }
    for (int i = 0; i < 2; ++i) {
        double x[2], v[2], f[2];
        modal_obj_get_state(obj, i, &x[0], &v[0], &f[0]);
        modal_obj_get_state(twin, i, &x[1], &v[1], &f[1]);
        EXPECT_TRUE(same_bits(x[0], x[1]) && same_bits(v[0], v[1]) && same_bits(f[0], f[1])) << "mode " << i;
    }
    modal_obj_free(obj);
    modal_obj_free(twin);
}

}  // namespace

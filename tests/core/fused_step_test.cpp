// The contact objects' fused loop (closing half fused with the next open-loop half) and the
// friction solve that skips zero adhesion terms, to the bit against their plain transcriptions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "core_test_util.h"
#include "friction_transcription.h"
#include "modal_transcription.h"
#include "solid/frictionor.h"
#include "solid/modal_obj.h"
#include "solid/waveguide_obj.h"

using korvel::test::on_fresh_stream;
using korvel::test::reports_take;
using korvel::test::same_bits;
using korvel::test::transcribed_add_force;
using korvel::test::transcribed_correct;
using korvel::test::transcribed_displacement;
using korvel::test::transcribed_friction_force;
using korvel::test::transcribed_load;
using korvel::test::transcribed_modal;
using korvel::test::transcribed_predict;
using korvel::test::transcribed_velocity;

namespace {

constexpr float fs = 44100;

size_t mismatches(const std::vector<double>& a, const std::vector<double>& b) {
    size_t n = a.size() == b.size() ? 0 : 1;
    for (size_t k = 0; k < a.size() && k < b.size(); ++k) n += !same_bits(a[k], b[k]);
    return n;
}

modal_obj* make_bank(int n_modes, int picks) {
    modal_obj* obj = modal_obj_new(n_modes, picks);
    for (int i = 0; i < n_modes; ++i) {
        modal_obj_set_freq(obj, i, 90.0f * static_cast<float>(i + 1));
        modal_obj_set_decay(obj, i, 0.5f);
        for (int j = 0; j < picks; ++j) modal_obj_set_weight(obj, i, j, 1.0f / static_cast<float>(1 + i + 2 * j));
    }
    modal_obj_set_base(obj, 1, 1, 1);
    modal_obj_update_coeffs(obj, fs);
    reports_take();
    return obj;
}

// Calls in any order around the fused closing step: predicts, forces, plain and fused closing
// halves, readouts anywhere, and states, weights, switches, active counts and coefficients changed
// between any two calls. The transcription applies each call when it is made. Seeded; the seed is
// in the failure message.
TEST(FusedModalStep, MatchesTranscriptionInAnyCallOrder) {
    const unsigned seed = 11;
    std::mt19937 rng(seed);
    size_t wrong = 0, compared = 0;
    for (int trial = 0; trial < 200; ++trial) {
        const int n_modes = 1 + static_cast<int>(rng() % 40), n_picks = 1 + static_cast<int>(rng() % 3);
        std::vector<int> ops, args;
        for (int k = 0; k < 400; ++k) {
            // Mostly the contact objects' own order, so the look-ahead is taken as often as dropped.
            ops.push_back(static_cast<int>(rng() % 100));
            args.push_back(static_cast<int>(rng() % 2001) - 1000);
        }
        std::vector<double> out[2];
        for (int fused = 0; fused < 2; ++fused) {
            on_fresh_stream([&] {
                modal_obj* obj = make_bank(n_modes, n_picks);
                transcribed_modal t;
                transcribed_load(t, obj, false);
                auto read = [&] {
                    out[fused].push_back(fused ? modal_obj_displacement(obj, 0) : transcribed_displacement(t));
                    out[fused].push_back(fused ? modal_obj_velocity(obj, 0) : transcribed_velocity(t));
                };
                for (size_t k = 0; k < ops.size(); ++k) {
                    const int op = ops[k], a = args[k], index = std::abs(a);
                    if (op < 40) {
                        // One whole sample as a contact object takes it.
                        fused ? modal_obj_predict(obj) : transcribed_predict(t);
                        read();
                        const double F = 0.1 * a;
                        fused ? modal_obj_add_force(obj, 0, F) : transcribed_add_force(t, 0, F);
                        fused ? modal_obj_add_force(obj, index % n_picks, -0.5 * F)
                              : transcribed_add_force(t, index % n_picks, -0.5 * F);
                        fused ? modal_obj_correct_ahead(obj) : transcribed_correct(t);
                        read();
                    } else if (op < 50) {
                        fused ? modal_obj_predict(obj) : transcribed_predict(t);
                    } else if (op < 60) {
                        const double F = 0.1 * a;
                        fused ? modal_obj_add_force(obj, index % n_picks, F)
                              : transcribed_add_force(t, index % n_picks, F);
                    } else if (op < 66) {
                        fused ? modal_obj_correct_ahead(obj) : transcribed_correct(t);
                    } else if (op < 70) {
                        fused ? modal_obj_correct(obj) : transcribed_correct(t);
                    } else if (op < 80) {
                        read();
                    } else if (op < 84) {
                        const int n = index % (n_modes + 1);
                        modal_obj_set_active_modes(obj, n);
                        transcribed_load(t, obj, false);
                        for (int i = n; i < n_modes; ++i) t.modes[i].x = t.modes[i].v = t.modes[i].f = 0;
                    } else if (op < 88) {
                        modal_obj_switch_mode(obj, index % n_modes, index % 2);
                        transcribed_load(t, obj, false);
                    } else if (op < 91) {
                        const int i = index % n_modes, j = (index / 7) % n_picks;
                        modal_obj_set_weight(obj, i, j, 0.01f * static_cast<float>(a));
                        t.modes[i].weights[j] = modal_obj_weight(obj, i, j);
                    } else if (op < 95) {
                        // New coefficients: the open-loop half already made keeps the old ones.
                        modal_obj_set_base(obj, 1.0f + 1e-4f * static_cast<float>(a), 1.0f,
                                           1.0f + 1e-3f * static_cast<float>(a));
                        modal_obj_update_coeffs(obj, fs);
                        transcribed_load(t, obj, true);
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
        wrong += mismatches(out[1], out[0]);
        compared += out[0].size();
    }
    EXPECT_EQ(wrong, 0u) << "of " << compared << " readouts, seed " << seed;
    EXPECT_GT(compared, 10000u);
}

// The gain factor, and a weight, changed while forces wait for the closing half, with no new
// coefficients in between: each force keeps the gain and the weight it was made with, as in the
// transcription, which applies every force when it is made.
TEST(FusedModalStep, QueuedForcesKeepTheirGainAndWeight) {
    struct change {
        float gain;          // the gain factor the samples start from
        float gain_between;  // set between the sample's two forces, then set back
        bool weight_between;
    };
    const change cases[] = {
        {1.0f, 2.0f, false}, {1.5f, 1.5f, false}, {1.0f, 0.25f, true}, {2.0f, -3.0f, true}, {0.5f, 0.5f, true},
    };
    const int n_modes = 9, n_picks = 2;  // two groups of four and one mode on its own
    for (const change& c : cases) {
        std::vector<double> out[2];
        for (int fused = 0; fused < 2; ++fused) {
            on_fresh_stream([&] {
                modal_obj* obj = make_bank(n_modes, n_picks);
                modal_obj_set_base(obj, 1, 1, c.gain);
                transcribed_modal t;
                transcribed_load(t, obj, false);
                for (int n = 0; n < 50; ++n) {
                    const double F = 0.01 * (n % 7) - 0.02;
                    fused ? modal_obj_predict(obj) : transcribed_predict(t);
                    out[fused].push_back(fused ? modal_obj_velocity(obj, 0) : transcribed_velocity(t));
                    fused ? modal_obj_add_force(obj, 0, F) : transcribed_add_force(t, 0, F);
                    modal_obj_set_base(obj, 1, 1, c.gain_between);
                    t.gain_factor = c.gain_between;
                    if (c.weight_between) {
                        const float w = 0.1f * static_cast<float>(n % 5);
                        modal_obj_set_weight(obj, n % n_modes, 1, w);
                        t.modes[n % n_modes].weights[1] = w;
                    }
                    fused ? modal_obj_add_force(obj, 1, -0.5 * F) : transcribed_add_force(t, 1, -0.5 * F);
                    fused ? modal_obj_correct_ahead(obj) : transcribed_correct(t);
                    out[fused].push_back(fused ? modal_obj_displacement(obj, 0) : transcribed_displacement(t));
                    modal_obj_set_base(obj, 1, 1, c.gain);
                    t.gain_factor = c.gain;
                }
                modal_obj_free(obj);
            });
        }
        reports_take();
        EXPECT_EQ(mismatches(out[1], out[0]), 0u)
            << "gain " << c.gain << ", between the forces " << c.gain_between << (c.weight_between ? ", weight" : "");
    }
}

// A bow of n modes drawn across a string at 0.1 m/s, sample by sample as the bowing object steps
// it: through the fused loop and the skipping solve, or through both transcriptions.
template <bool Fused>
std::vector<double> bow_stroke(int n_modes, int samples, float noise) {
    std::vector<double> out;
    on_fresh_stream([&] {
        modal_obj* bow = modal_obj_new(n_modes, 1);
        for (int i = 0; i < n_modes; ++i) {
            modal_obj_set_freq(bow, i, i == 0 ? 0.05f : 150.0f + 250.0f * static_cast<float>(i));
            modal_obj_set_decay(bow, i, i == 0 ? 1000.0f : 1.5f / (1.0f + 0.1f * static_cast<float>(i)));
            modal_obj_set_weight(bow, i, 0, 0.001f);
        }
        modal_obj_set_base(bow, 1, 1, 1);
        modal_obj_update_coeffs(bow, fs);
        waveguide_obj* wg = waveguide_obj_new(fs);
        waveguide_obj_set_length(wg, 0.5f);
        waveguide_obj_set_tension(wg, 500.0f);
        waveguide_obj_set_mass(wg, 0.005f);
        waveguide_obj_update_coeffs(wg);
        waveguide_obj_set_contact_pos(wg, 0.2f);
        frictionor fr{};
        frictionor_set(&fr, 10000, 1, 0.4f, 0.3f, 0.5f, 0.7f, 0.1f, 2, noise);
        frictionor_update_coeffs(&fr, modal_obj_pick_matrix(bow, 0), waveguide_obj_contact_matrix(wg), fs);
        modal_obj_set_state(bow, 0, 0.0, static_cast<double>(0.1f), 0.0);
        transcribed_modal t;
        transcribed_load(t, bow, false);
        t.modes[0].v = static_cast<double>(0.1f);
        for (int n = 0; n < samples; ++n) {
            Fused ? modal_obj_predict(bow) : transcribed_predict(t);
            waveguide_obj_predict(wg);
            const double v2 = waveguide_obj_velocity(wg);
            const double v1 = Fused ? modal_obj_velocity(bow, 0) : transcribed_velocity(t);
            double F1 = 0, F2 = 0;
            Fused ? frictionor_force(&fr, v1, v2, &F1, &F2) : transcribed_friction_force(&fr, v1, v2, &F1, &F2);
            Fused ? modal_obj_add_force(bow, 0, F1) : transcribed_add_force(t, 0, F1);
            waveguide_obj_add_force(wg, F2);
            Fused ? modal_obj_correct_ahead(bow) : transcribed_correct(t);
            waveguide_obj_correct(wg);
            out.push_back(F1);
            out.push_back(Fused ? modal_obj_displacement(bow, 0) : transcribed_displacement(t));
            out.push_back(waveguide_obj_velocity(wg));
        }
        modal_obj_free(bow);
        waveguide_obj_free(wg);
    });
    reports_take();
    return out;
}

TEST(FusedModalStep, BowingMatchesTranscriptionsToTheBit) {
    for (float noise : {0.01f, 0.0f})
        for (int n_modes : {1, 16, 64}) {
            const std::vector<double> fused = bow_stroke<true>(n_modes, 20000, noise);
            const std::vector<double> plain = bow_stroke<false>(n_modes, 20000, noise);
            EXPECT_EQ(mismatches(fused, plain), 0u) << n_modes << " modes, noise " << noise;
            size_t forced = 0;
            for (size_t k = 0; k < fused.size(); k += 3) forced += fused[k] != 0;
            EXPECT_GT(forced, fused.size() / 3 / 2) << "the bow must be in contact most of the stroke";
        }
}

// The skipping solve against every term written out, over bristle states and velocities drawn
// across many scales and parameters at their edges (tiny and huge stiffness, no Stribeck velocity,
// friction levels that are 0, tiny or far apart, noise or none), so the bounds that let it skip
// the curve are met and missed, and velocities that are not finite. Seeded; the seed is in the
// failure message.
TEST(FrictionSolve, SkippingMatchesEveryTermWrittenOut) {
    const unsigned seed = 5;
    const float stiffness[] = {1e-45f, 1e-30f, 1e-3f, 1.0f, 1e4f, 1e30f};
    const float normal[] = {2.0f, 3e38f};
    const float stribeck[] = {0.0f, 1e-30f, 0.1f, 10.0f};
    const float levels[][2] = {{0.3f, 0.5f},   {0.5f, 0.3f},   {0.0f, 0.5f}, {0.3f, 0.0f},
                               {1e-30f, 1.0f}, {1.0f, 1e-30f}, {0.4f, 0.4f}};
    const float noises[] = {0.05f, 0.0f, -0.0f};
    std::vector<double> out[2];
    for (int full = 0; full < 2; ++full) {
        on_fresh_stream([&] {
            std::mt19937 rng(seed);
            auto scale = [&] { return std::ldexp(1.0, static_cast<int>(rng() % 120) - 80) * ((rng() % 2) ? 1 : -1); };
            for (float s0 : stiffness)
                for (float vs : stribeck)
                    for (const auto& level : levels)
                        for (float N : normal)
                            for (float noise : noises) {
                                frictionor fr{};
                                frictionor_set(&fr, s0, 1, 0.4f, level[0], level[1], 0.7f, vs, N, noise);
                                fr.b1 = 1e-3;
                                fr.b2 = 2e-2;
                                fr.half_period = 1 / (2.0 * fs);
                                const double b = fr.b1 + fr.b2;
                                fr.K = -(b / (0.4 * b + 1)) * (static_cast<double>(s0) * fr.half_period + 1);
                                // Deflections and velocities mostly near the law's own scales (the Coulomb
                                // deflection and the Stribeck velocity), where the bounds decide, and
                                // otherwise anywhere from far below to far above them.
                                const double z_scale = static_cast<double>(level[0]) * N / s0;
                                const double v_scale = vs > 0 ? vs : 0.1;
                                auto near = [&](double unit) {
                                    return (rng() % 4) ? unit * std::ldexp(static_cast<double>(rng() % 4096), -11) *
                                                             ((rng() % 2) ? 1 : -1)
                                                       : scale() * unit;
                                };
                                for (int k = 0; k < 300; ++k) {
                                    fr.z = (k % 7 == 0) ? 0.0 : near(z_scale);
                                    fr.zdot = (k % 5 == 0) ? 0.0 : near(v_scale) * 1e-3;
                                    const double v1 = (k % 2) ? 0.0 : near(v_scale);
                                    const double v2 = (k % 61 == 0)   ? 1e300 * near(v_scale)
                                                      : (k % 97 == 0) ? INFINITY * near(v_scale)
                                                      : (k % 11 == 0) ? v1
                                                                      : near(v_scale);
                                    double F1 = 0, F2 = 0;
                                    full ? transcribed_friction_force(&fr, v1, v2, &F1, &F2)
                                         : frictionor_force(&fr, v1, v2, &F1, &F2);
                                    out[full].insert(out[full].end(), {F1, F2, fr.z, fr.zdot});
                                }
                            }
        });
    }
    reports_take();
    EXPECT_EQ(mismatches(out[0], out[1]), 0u) << "of " << out[0].size() << " values, seed " << seed;
    size_t forces = 0;
    for (size_t k = 0; k < out[0].size(); k += 4) forces += out[0][k] != 0;
    EXPECT_GT(forces, out[0].size() / 4 / 4) << "most solves must give a force";
}

}  // namespace

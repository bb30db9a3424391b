// Modal resonator: creation, parameter setters, coefficients and the fused sample step.
#include "solid/modal_obj.h"

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "core/random15.h"
#include "core/report.h"

namespace {

constexpr int per_mode_arrays = 9;  // c1..c6, x, v, f
constexpr int ahead_arrays = 2;     // x_ahead, v_ahead
constexpr double pi_squared = 9.869604401089358;
// What one resonator may take, and what a 2-by-1 response matrix takes in its four blocks.
constexpr size_t most_resonator_bytes = size_t{1} << 30;
constexpr size_t pick_matrix_bytes = 128;

// Four modes at a time; the arrays are padded to a multiple of four. The per-mode arrays start on
// a 32-byte boundary, so no access to four modes straddles two cache lines.
constexpr int lane_width = 4;
using v4d = double __attribute__((vector_size(32), aligned(16)));
using v4f = float __attribute__((vector_size(16), aligned(16)));

// Loads and broadcasts for one mode or four; always inlined, so each clone of the pass gets
// them in its own instruction set.
#define KORVEL_INLINE __attribute__((always_inline)) inline

// g++ clones the pass for the wider instruction set and picks one when the library loads;
// clang has no clones of templates, and builds the default pass alone.
#if defined(__clang__)
#define KORVEL_WIDE_CLONES
#else
#define KORVEL_WIDE_CLONES __attribute__((target_clones("avx2", "default")))
#endif

struct one_mode {
    using V = double;
    static KORVEL_INLINE V load(const double* p) { return *p; }
    static KORVEL_INLINE void store(double* p, V value) { *p = value; }
    static KORVEL_INLINE V loadw(const float* p) { return static_cast<double>(*p); }
    static KORVEL_INLINE V splat(double value) { return value; }
};

struct four_modes {
    using V = v4d;
    static KORVEL_INLINE V load(const double* p) { return *reinterpret_cast<const v4d*>(p); }
    static KORVEL_INLINE void store(double* p, const V& value) { *reinterpret_cast<v4d*>(p) = value; }
    static KORVEL_INLINE V loadw(const float* p) {
        return __builtin_convertvector(*reinterpret_cast<const v4f*>(p), v4d);
    }
    static KORVEL_INLINE V splat(double value) { return v4d{value, value, value, value}; }
};

constexpr size_t lane_bytes = lane_width * sizeof(double);

// Control thread; allocates. Room for count zeroed doubles from the first 32-byte boundary on,
// which lanes_in finds.
double* zeroed_lanes(size_t count) { return static_cast<double*>(std::calloc(count * sizeof(double) + lane_bytes, 1)); }
KORVEL_INLINE double* lanes_in(const void* block) {
    return reinterpret_cast<double*>((reinterpret_cast<std::uintptr_t>(block) + lane_bytes - 1) & ~(lane_bytes - 1));
}

// Pickup j's weights times gained_keys(o)[j], and those gains, in the look-ahead's block.
KORVEL_INLINE double* gained_row(const modal_obj* o, int pick) {
    return lanes_in(o->ahead_block) + static_cast<size_t>(ahead_arrays + pick) * o->stride;
}
KORVEL_INLINE double* gained_keys(const modal_obj* o) {
    return lanes_in(o->ahead_block) + static_cast<size_t>(ahead_arrays + o->n_picks) * o->stride;
}

// The work one pass over the modes carries out, in this order per mode: the open-loop half
// (when due), the queued force inputs, the closing half (when due), then the running readouts.
struct pass {
    bool predict;
    bool correct;
    double dither;
    int n_forces;
    const float* weights[modal_force_queue];
    double gain[modal_force_queue];
    double force[modal_force_queue];
};

// Everything one pass reads, copied out of the record so the compiler knows no store to the
// states can change it.
struct lanes {
    const double* __restrict c1;
    const double* __restrict c2;
    const double* __restrict c3;
    const double* __restrict c4;
    const double* __restrict c5;
    const double* __restrict c6;
    double* __restrict x;
    double* __restrict v;
    double* __restrict f;
    const int* switched_on;
};

// The open-loop half of one mode or four from the state (x0, v0, f): the one expression that
// every pass, fused or not, uses for it.
template <class Ops, class V>
KORVEL_INLINE void open_loop(const lanes& l, int i, const V& x0, const V& v0, const V& f, V& x, V& v) {
    x = Ops::load(l.c1 + i) * x0 + Ops::load(l.c2 + i) * v0 + Ops::load(l.c5 + i) * f;
    v = Ops::load(l.c3 + i) * x0 + Ops::load(l.c4 + i) * v0 + Ops::load(l.c6 + i) * f;
}

// One mode or four modes; V is double or v4d, so both paths do the same operations in
// the same order. Forces is the number of queued forces, or -1 for any number.
template <bool Predict, bool Correct, int Forces, class Ops, class V>
KORVEL_INLINE void step_modes(const lanes& l, const pass& p, int i, V& x, V& v, V& f) {
    if constexpr (Predict) {
        const V x0 = x, v0 = v;
        open_loop<Ops>(l, i, x0, v0, f, x, v);
        f = Ops::splat(p.dither);
    }
    const int n_forces = Forces >= 0 ? Forces : p.n_forces;
    for (int q = 0; q < n_forces; ++q)
        f = f + Ops::loadw(p.weights[q] + i) * Ops::splat(p.gain[q]) * Ops::splat(p.force[q]);
    if constexpr (Correct) {
        x = x + Ops::load(l.c5 + i) * f;
        v = v + Ops::load(l.c6 + i) * f;
    }
}

// Steps modes 0 .. n_active - 1 that are switched on and, after a predict or a correct, leaves
// their summed displacement and velocity in the record. Modes below first_off are all on and
// run four at a time; the sums still add one mode after the other, mode 0 first. The wider
// instruction set, where the processor has it, does the same operations in the same order, so
// the results do not depend on it.
template <bool Predict, bool Correct, int Forces>
KORVEL_WIDE_CLONES void run_pass_as(modal_obj* o, const pass& p_in) {
    const pass p = p_in;
    const lanes l{o->c1, o->c2, o->c3, o->c4, o->c5, o->c6, o->x, o->v, o->f, o->switched_on};
    const int active = o->n_active;
    int on_end = o->first_off < active ? o->first_off : active;
    if (on_end < 0) on_end = 0;
    double sx = 0.0, sv = 0.0;
    int i = 0;
    for (; i + lane_width <= on_end; i += lane_width) {
        v4d x = four_modes::load(l.x + i), v = four_modes::load(l.v + i), f = four_modes::load(l.f + i);
        step_modes<Predict, Correct, Forces, four_modes>(l, p, i, x, v, f);
        four_modes::store(l.x + i, x);
        four_modes::store(l.v + i, v);
        four_modes::store(l.f + i, f);
        for (int k = 0; k < lane_width; ++k) {
            sx = sx + x[k];
            sv = sv + v[k];
        }
    }
    for (; i < active; ++i) {
        if (!l.switched_on[i]) continue;
        double x = l.x[i], v = l.v[i], f = l.f[i];
        step_modes<Predict, Correct, Forces, one_mode>(l, p, i, x, v, f);
        l.x[i] = x;
        l.v[i] = v;
        l.f[i] = f;
        sx = sx + x;
        sv = sv + v;
    }
    if constexpr (Predict || Correct) {
        o->sum_x = sx;
        o->sum_v = sv;
        o->sums_valid = 1;
    }
}

template <bool Predict, bool Correct>
void run_pass_with(modal_obj* o, const pass& p) {
    switch (p.n_forces) {
    case 0:
        run_pass_as<Predict, Correct, 0>(o, p);
        break;
    case 1:
        run_pass_as<Predict, Correct, 1>(o, p);
        break;
    case 2:
        run_pass_as<Predict, Correct, 2>(o, p);
        break;
    default:
        run_pass_as<Predict, Correct, -1>(o, p);
        break;
    }
}

void run_pass(modal_obj* o, const pass& p) {
    o->ahead_valid = 0;
    if (p.predict)
        p.correct ? run_pass_with<true, true>(o, p) : run_pass_with<true, false>(o, p);
    else
        p.correct ? run_pass_with<false, true>(o, p) : run_pass_with<false, false>(o, p);
}

// Where the fused pass finds this sample's open-loop half: in the look-ahead, still owed (worked
// out from the state), or already carried out into the state.
enum class open_half { ahead, owed, done };

// One mode or four of the fused pass: this sample's open-loop half where it is still owed, its
// forces from the gained weights and its closing half into the state, then the next sample's
// open-loop half into the look-ahead. V is double or v4d, so both paths do the same operations
// in the same order.
template <open_half Open, class Ops, class V>
KORVEL_INLINE void fuse_modes(const lanes& l, double* __restrict xa, double* __restrict va, int i, const V& dither,
                              const V* force, const double* const* gained, int n_forces, V& x, V& v, V& x1, V& v1) {
    V f;
    if constexpr (Open == open_half::ahead) {
        x = Ops::load(xa + i);
        v = Ops::load(va + i);
        f = dither;
    } else {
        x = Ops::load(l.x + i);
        v = Ops::load(l.v + i);
        f = Ops::load(l.f + i);
        if constexpr (Open == open_half::owed) {
            const V x0 = x, v0 = v;
            open_loop<Ops>(l, i, x0, v0, f, x, v);
            f = dither;
        }
    }
    // The stored weight times gain is the very product the weight and the gain give here.
    for (int q = 0; q < n_forces; ++q) f = f + Ops::load(gained[q] + i) * force[q];
    x = x + Ops::load(l.c5 + i) * f;
    v = v + Ops::load(l.c6 + i) * f;
    Ops::store(l.x + i, x);
    Ops::store(l.v + i, v);
    Ops::store(l.f + i, f);
    open_loop<Ops>(l, i, x, v, f, x1, v1);
    Ops::store(xa + i, x1);
    Ops::store(va + i, v1);
}

// This sample's forces and closing half, then the next sample's open-loop half into the
// look-ahead, one pass over the modes; the four sums each add one mode after the other, mode 0
// first, as the unfused passes do.
template <open_half Open, int Forces>
KORVEL_WIDE_CLONES void run_fused_as(modal_obj* o, int queued) {
    // The debts are taken here, into locals the compiler keeps in registers, not handed over
    // in memory. Every force reads its pickup's gained weights: the caller has checked that
    // each was queued with the gain they were scaled by.
    const int n_forces = Forces >= 0 ? Forces : queued;
    const double dither_value = o->dither;
    const double* gained[modal_force_queue];
    double forces[modal_force_queue];
    const double* const gained_rows = gained_row(o, 0);
    for (int q = 0; q < n_forces; ++q) {
        gained[q] = gained_rows + static_cast<size_t>(o->queued_pick[q]) * o->stride;
        forces[q] = o->queued_force[q];
    }
    const lanes l{o->c1, o->c2, o->c3, o->c4, o->c5, o->c6, o->x, o->v, o->f, o->switched_on};
    double* __restrict xa = o->x_ahead;
    double* __restrict va = o->v_ahead;
    const int active = o->n_active;
    int on_end = o->first_off < active ? o->first_off : active;
    if (on_end < 0) on_end = 0;
    // The remaining modes, one at a time, go on from the lanes in scalars: a vector built for
    // each mode would lengthen the chain that the next sample's contact readouts wait on. With
    // fewer than four modes on, no vector is made at all.
    double sx = 0.0, sv = 0.0, ax = 0.0, av = 0.0;
    int i = 0;
    if (on_end >= lane_width) {
        // The broadcasts are made once per pass, not once per four modes, each from one scalar: the
        // queue was written a moment ago value by value, and a vector load across those stores would
        // wait for all of them.
        double dither = dither_value;
        __asm__("" : "+x"(dither));
        const v4d dither4 = four_modes::splat(dither);
        v4d force4[modal_force_queue];
        for (int q = 0; q < n_forces; ++q) {
            double force = forces[q];
            __asm__("" : "+x"(force));
            force4[q] = four_modes::splat(force);
        }
        // The four sums in the lanes of one vector (closed x, closed v, ahead x, ahead v): each lane
        // still adds one mode after the other, and the four chains wait on each other no longer.
        v4d sums{0.0, 0.0, 0.0, 0.0};
        for (; i + lane_width <= on_end; i += lane_width) {
            v4d x, v, x1, v1;
            fuse_modes<Open, four_modes>(l, xa, va, i, dither4, force4, gained, n_forces, x, v, x1, v1);
            // Mode k's four values into vector k, then added in mode order.
            const v4d even = __builtin_shufflevector(x, v, 0, 4, 2, 6);
            const v4d odd = __builtin_shufflevector(x, v, 1, 5, 3, 7);
            const v4d even1 = __builtin_shufflevector(x1, v1, 0, 4, 2, 6);
            const v4d odd1 = __builtin_shufflevector(x1, v1, 1, 5, 3, 7);
            sums = sums + __builtin_shufflevector(even, even1, 0, 1, 4, 5);
            sums = sums + __builtin_shufflevector(odd, odd1, 0, 1, 4, 5);
            sums = sums + __builtin_shufflevector(even, even1, 2, 3, 6, 7);
            sums = sums + __builtin_shufflevector(odd, odd1, 2, 3, 6, 7);
        }
        sx = sums[0], sv = sums[1], ax = sums[2], av = sums[3];
    }
    for (; i < active; ++i) {
        if (!l.switched_on[i]) continue;
        double x, v, x1, v1;
        fuse_modes<Open, one_mode>(l, xa, va, i, dither_value, forces, gained, n_forces, x, v, x1, v1);
        sx = sx + x;
        sv = sv + v;
        ax = ax + x1;
        av = av + v1;
    }
    o->sum_x = sx;
    o->sum_v = sv;
    o->sums_valid = 1;
    o->ahead_sum_x = ax;
    o->ahead_sum_v = av;
    o->ahead_valid = 1;
}

template <open_half Open>
void run_fused_with(modal_obj* o, int queued) {
    switch (queued) {
    case 0:
        run_fused_as<Open, 0>(o, queued);
        break;
    case 1:
        run_fused_as<Open, 1>(o, queued);
        break;
    case 2:
        run_fused_as<Open, 2>(o, queued);
        break;
    default:
        run_fused_as<Open, -1>(o, queued);
        break;
    }
}

// Hands the lazy step's debts to one pass and clears them. The pass is filled where it lives:
// this runs up to twice per sample, and a pass returned by value costs a block copy each time.
// The count is read once and kept within the queue, so a pass never meets an empty entry.
void take_debts(modal_obj* o, pass& p, bool correct) {
    p.predict = o->predict_pending != 0;
    p.correct = correct;
    p.dither = o->dither;
    int queued = std::atomic_ref<int>(o->n_queued).load(std::memory_order_relaxed);
    if (queued < 0 || queued > modal_force_queue) queued = 0;
    p.n_forces = queued;
    for (int q = 0; q < queued; ++q) {
        p.weights[q] = o->weights + static_cast<size_t>(o->queued_pick[q]) * o->stride;
        p.gain[q] = o->queued_gain[q];
        p.force[q] = o->queued_force[q];
    }
    o->predict_pending = 0;
    o->n_queued = 0;
}

// Carries out whatever the lazy step still owes (the open-loop half and the queued forces), so
// the mode states are those of the calls made so far.
void settle(modal_obj* o) {
    if (!o->predict_pending && o->n_queued == 0) return;
    pass p;
    take_debts(o, p, false);
    run_pass(o, p);
}

void compute_sums(modal_obj* o) {
    // An open-loop half that the look-ahead holds moves the sums to its own; the forces queued
    // after it move only f.
    if (o->predict_pending && o->ahead_valid) {
        o->sum_x = o->ahead_sum_x;
        o->sum_v = o->ahead_sum_v;
        o->sums_valid = 1;
        return;
    }
    settle(o);
    if (o->sums_valid) return;
    double sx = 0.0, sv = 0.0;
    for (int i = 0; i < o->n_active; ++i)
        if (o->switched_on[i]) {
            sx = sx + o->x[i];
            sv = sv + o->v[i];
        }
    o->sum_x = sx;
    o->sum_v = sv;
    o->sums_valid = 1;
}

void find_first_off(modal_obj* o) {
    int i = 0;
    while (i < o->n_modes && o->switched_on[i]) ++i;
    o->first_off = i;
}

void clear_mode(modal_obj* o, int i) {
    o->x[i] = 0;
    o->v[i] = 0;
    o->f[i] = 0;
}

// Whether two gains are the same double, bit for bit (a gain that is not a number included).
bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

bool mode_exists(const modal_obj* o, int i) { return i >= 0 && i < o->n_modes; }

}  // namespace

modal_obj* modal_obj_new(int n_modes, int n_picks) {
    if (n_modes < 1 || n_picks < 1) return nullptr;
    const size_t stride = (static_cast<size_t>(n_modes) + lane_width - 1) & ~static_cast<size_t>(lane_width - 1);
    // Zero-filled tables are granted lazily by the system, so a size far beyond the machine may
    // be granted and then fill the memory as it is built or set: refused here instead, like a
    // resonator whose memory runs out.
    const size_t per_mode = (per_mode_arrays + ahead_arrays) * sizeof(double) + sizeof(modal_mode) + sizeof(int);
    const size_t per_pick =
        stride * (sizeof(float) + sizeof(double)) + sizeof(double) + sizeof(matrix*) + pick_matrix_bytes;
    if (stride > most_resonator_bytes / per_mode ||
        static_cast<size_t>(n_picks) > (most_resonator_bytes - stride * per_mode) / per_pick)
        return nullptr;

    auto* o = static_cast<modal_obj*>(std::calloc(1, sizeof(modal_obj)));
    if (!o) return nullptr;
    o->n_modes = n_modes;
    o->n_active = n_modes;
    o->stride = static_cast<int>(stride);
    o->modes = static_cast<modal_mode*>(std::calloc(stride, sizeof(modal_mode)));
    o->weights = static_cast<float*>(std::calloc(stride * static_cast<size_t>(n_picks), sizeof(float)));
    o->switched_on = static_cast<int*>(std::calloc(stride, sizeof(int)));
    o->pick_matrices = static_cast<matrix**>(std::calloc(static_cast<size_t>(n_picks), sizeof(matrix*)));
    // Every array of a block starts on a 32-byte boundary, since stride is a multiple of 4.
    o->block = zeroed_lanes(stride * per_mode_arrays);
    // Zero weights times a zero gain: the gained weights start in step.
    const size_t keys = (static_cast<size_t>(n_picks) + lane_width - 1) & ~static_cast<size_t>(lane_width - 1);
    o->ahead_block = zeroed_lanes(stride * (ahead_arrays + static_cast<size_t>(n_picks)) + keys);
    if (!o->modes || !o->weights || !o->switched_on || !o->pick_matrices || !o->block || !o->ahead_block) {
        modal_obj_free(o);
        return nullptr;
    }
    double* arrays[per_mode_arrays];
    for (int k = 0; k < per_mode_arrays; ++k) arrays[k] = lanes_in(o->block) + stride * static_cast<size_t>(k);
    o->c1 = arrays[0];
    o->c2 = arrays[1];
    o->c3 = arrays[2];
    o->c4 = arrays[3];
    o->c5 = arrays[4];
    o->c6 = arrays[5];
    o->x = arrays[6];
    o->v = arrays[7];
    o->f = arrays[8];
    o->x_ahead = lanes_in(o->ahead_block);
    o->v_ahead = o->x_ahead + stride;
    // n_picks counts the matrices made so far, so a refusal releases only those and never
    // walks a huge table that was never filled.
    for (int j = 0; j < n_picks; ++j) {
        o->pick_matrices[j] = matrix_new(2, 1);
        if (!o->pick_matrices[j]) {
            modal_obj_free(o);
            return nullptr;
        }
        o->n_picks = j + 1;
    }
    o->first_off = 0;
    return o;
}

int modal_obj_free(modal_obj* obj) {
    if (!obj) return 0;
    if (obj->pick_matrices)
        for (int j = 0; j < obj->n_picks; ++j) matrix_free(obj->pick_matrices[j]);
    std::free(obj->pick_matrices);
    std::free(obj->modes);
    std::free(obj->weights);
    std::free(obj->switched_on);
    std::free(obj->block);
    std::free(obj->ahead_block);
    std::free(obj);
    return 0;
}

void modal_obj_set_base(modal_obj* obj, float freq_factor, float decay_factor, float gain_factor) {
    obj->freq_factor = freq_factor;
    obj->decay_factor = decay_factor;
    obj->gain_factor = gain_factor;
    // Forces already queued keep the gain they were made with; the fused pass checks it.
    const double gain = gain_factor;
    for (int j = 0; j < obj->n_picks; ++j) {
        if (same_bits(gained_keys(obj)[j], gain)) continue;
        gained_keys(obj)[j] = gain;
        const float* w = obj->weights + static_cast<size_t>(j) * obj->stride;
        double* row = gained_row(obj, j);
        for (int i = 0; i < obj->n_modes; ++i) row[i] = static_cast<double>(w[i]) * gain;
    }
}

void modal_obj_set_freq(modal_obj* obj, int mode, float value) {
    if (!mode_exists(obj, mode)) {
        korvel::report::post("mode no.%d does not exist!", mode);
        return;
    }
    // Written so that a frequency that is not a number is refused like a negative one.
    if (!(value > 0)) {
        korvel::report::post("warning: setting Freq0%d = 0.", mode);
        value = 0;
    }
    obj->modes[mode].freq = value;
}

void modal_obj_set_decay(modal_obj* obj, int mode, float value) {
    if (!mode_exists(obj, mode)) {
        korvel::report::post("mode no.%d does not exist!", mode);
        return;
    }
    if (!(value > 0)) {
        value = 1e-10f;
        korvel::report::post("warning: t_e of mode no.%d <= 0?! Is set to %f.", mode, 1e-10);
    }
    obj->modes[mode].t_e = value;
}

void modal_obj_set_weight(modal_obj* obj, int mode, int pick, float value) {
    if (!mode_exists(obj, mode) || pick < 0 || pick >= obj->n_picks) {
        korvel::report::post("mode no.%d or pick no.%d do not exist!", mode, pick);
        return;
    }
    // Force inputs already made keep the weight they were made with.
    settle(obj);
    obj->weights[static_cast<size_t>(pick) * obj->stride + mode] = value;
    gained_row(obj, pick)[mode] = static_cast<double>(value) * gained_keys(obj)[pick];
}

float modal_obj_weight(const modal_obj* obj, int mode, int pick) {
    return obj->weights[static_cast<size_t>(pick) * obj->stride + mode];
}

void modal_obj_set_state(modal_obj* obj, int mode, double x, double v, double f) {
    settle(obj);
    obj->x[mode] = x;
    obj->v[mode] = v;
    obj->f[mode] = f;
    obj->sums_valid = 0;
    obj->ahead_valid = 0;
}

void modal_obj_get_state(modal_obj* obj, int mode, double* x, double* v, double* f) {
    settle(obj);
    *x = obj->x[mode];
    *v = obj->v[mode];
    *f = obj->f[mode];
}

void modal_obj_switch_mode(modal_obj* obj, int mode, int flag) {
    if (flag != 0 && flag != 1) {
        korvel::report::post("Flag of legality of frequency must be 0 or 1.");
        return;
    }
    settle(obj);
    obj->switched_on[mode] = flag;
    find_first_off(obj);
    obj->sums_valid = 0;
    obj->ahead_valid = 0;
    korvel::report::post(flag ? "Mode no.%d switched on." : "Mode no.%d switched off.", mode);
}

int modal_obj_mode_flag(const modal_obj* obj, int mode) { return obj->switched_on[mode]; }

void modal_obj_set_active_modes(modal_obj* obj, int n) {
    if (n > obj->n_modes || n < 0) {
        korvel::report::post("Modal object has %d modes. You can not activate more at runtime.", obj->n_modes);
        korvel::report::post("Number of active modes: %d", obj->n_active);
        return;
    }
    settle(obj);
    for (int i = n; i < obj->n_modes; ++i) clear_mode(obj, i);
    obj->n_active = n;
    obj->sums_valid = 0;
    obj->ahead_valid = 0;
    korvel::report::post("Number of active modes: %d", n);
}

void modal_obj_update_coeffs(modal_obj* obj, float fs_in) {
    settle(obj);
    const double fs = fs_in;
    for (int j = 0; j < obj->n_picks; ++j) {
        obj->pick_matrices[j]->row[1][0] = 0;
        obj->pick_matrices[j]->row[0][0] = 0;
    }
    for (int i = 0; i < obj->n_modes; ++i) {
        const double f = static_cast<double>(obj->modes[i].freq) * static_cast<double>(obj->freq_factor);
        double g = static_cast<double>(obj->modes[i].t_e) * static_cast<double>(obj->decay_factor);
        // A decay product that is not positive would make the mode grow; it gets the floor that
        // a decay time gets.
        if (!(g > 0)) g = 1e-10f;
        const double w2 = pi_squared * f * f;
        const double D = 1 / (fs / g + fs * fs + w2);
        double c[6] = {1 - 2 * w2 * D, fs * D, -4 * fs * w2 * D, 2 * fs * fs * D - 1, D * 0.25, fs * 0.5 * D};
        bool finite = true;
        for (double value : c) finite = finite && std::isfinite(value);
        if (!finite)
            for (double& value : c) value = 0;
        const bool above_band = f * f - 1 / (g * g) > fs * fs / 4;
        if (above_band || std::isnan(f) || !finite) {
            if (obj->switched_on[i]) {
                obj->switched_on[i] = 0;
                korvel::report::post("Mode no.%d switched off.", i);
                clear_mode(obj, i);
            }
        } else if (!obj->switched_on[i]) {
            obj->switched_on[i] = 1;
            korvel::report::post("Mode no.%d switched on.", i);
        }
        obj->c1[i] = c[0];
        obj->c2[i] = c[1];
        obj->c3[i] = c[2];
        obj->c4[i] = c[3];
        obj->c5[i] = c[4];
        obj->c6[i] = c[5];
        for (int j = 0; j < obj->n_picks; ++j) {
            const double w = obj->weights[static_cast<size_t>(j) * obj->stride + i];
            obj->pick_matrices[j]->row[0][0] += w * c[4];
            obj->pick_matrices[j]->row[1][0] += w * c[5];
        }
    }
    find_first_off(obj);
    obj->sums_valid = 0;
    obj->ahead_valid = 0;
}

matrix* modal_obj_pick_matrix(const modal_obj* obj, int pick) { return obj->pick_matrices[pick]; }

void modal_obj_predict(modal_obj* obj) {
    const int r = korvel::random15::draw();
    const double d = (2 * (r % 2) - 1) * 1e-10;
    // Forces added since the last predict belong to the step being predicted from, and a
    // predict without a correct still owes its own pass.
    settle(obj);
    obj->predict_pending = 1;
    obj->dither = d;
    obj->sums_valid = 0;
}

void modal_obj_add_force(modal_obj* obj, int pick, double force) {
    if (obj->n_queued == modal_force_queue) settle(obj);
    const int q = obj->n_queued++;
    obj->queued_pick[q] = pick;
    obj->queued_gain[q] = obj->gain_factor;
    obj->queued_force[q] = force;
}

void modal_obj_correct(modal_obj* obj) {
    pass p;
    take_debts(obj, p, true);
    run_pass(obj, p);
}

void modal_obj_correct_ahead(modal_obj* obj) {
    const bool owed = obj->predict_pending != 0;
    // As in take_debts: the count is read once and kept within the queue.
    int queued = std::atomic_ref<int>(obj->n_queued).load(std::memory_order_relaxed);
    if (queued < 0 || queued > modal_force_queue) queued = 0;
    bool gained = true;
    for (int q = 0; q < queued; ++q)
        gained = gained && same_bits(obj->queued_gain[q], gained_keys(obj)[obj->queued_pick[q]]);
    if (!gained) {
        // A force queued before the gain factor changed: the open-loop half and the forces
        // through the unfused pass, which forms each product as it goes, then the closing half.
        settle(obj);
        run_fused_with<open_half::done>(obj, 0);
    } else if (owed && obj->ahead_valid)
        run_fused_with<open_half::ahead>(obj, queued);
    else if (owed)
        run_fused_with<open_half::owed>(obj, queued);
    else
        run_fused_with<open_half::done>(obj, queued);
    obj->predict_pending = 0;
    obj->n_queued = 0;
}

bool modal_obj_state_finite(modal_obj* obj) {
    settle(obj);
    // A product with 0 is 0 for every finite value and NaN for an infinite or NaN one, so one
    // sum answers for every mode.
    double probe = 0.0;
    for (int i = 0; i < obj->n_modes; ++i) probe += obj->x[i] * 0.0 + obj->v[i] * 0.0 + obj->f[i] * 0.0;
    return probe == 0.0;
}

void modal_obj_clear_state(modal_obj* obj) {
    settle(obj);
    for (int i = 0; i < obj->n_modes; ++i) clear_mode(obj, i);
    obj->sums_valid = 0;
    obj->ahead_valid = 0;
}

double modal_obj_displacement(modal_obj* obj, int) {
    compute_sums(obj);
    return obj->sum_x;
}

double modal_obj_velocity(modal_obj* obj, int) {
    compute_sums(obj);
    return obj->sum_v;
}

void modal_obj_pick_state(modal_obj* obj, int pick, double* x, double* v) {
    settle(obj);
    const float* w = obj->weights + static_cast<size_t>(pick) * obj->stride;
    double sx = 0.0, sv = 0.0;
    for (int i = 0; i < obj->n_active; ++i)
        if (obj->switched_on[i]) {
            sx = sx + static_cast<double>(w[i]) * obj->x[i];
            sv = sv + static_cast<double>(w[i]) * obj->v[i];
        }
    *x = sx;
    *v = sv;
}

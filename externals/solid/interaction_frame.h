// Solid-interaction frame: the one object class body that all contact objects are made of.
//
// A class derives from interaction_object<Class, Object1, Object2, Interactor> and adds only
// its data (a class_description) and its per-sample step (static `sample`). Everything else,
// registration, creation from the argument layout, the message handlers, the signal loop and
// freeing, lives here once.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <type_traits>

#include "argument_layout.h"
#include "banner.h"
#include "finite_block.h"
#include "flext.h"
#include "solid/frictionor.h"
#include "solid/impactor.h"
#include "solid/inertial_obj.h"
#include "solid/linpactor.h"
#include "solid/modal_obj.h"
#include "solid/waveguide_obj.h"
#include "solid_atoms.h"
#include "solid_class.h"

namespace korvel::solid {

// Readout of one pickup of a modal resonator, and the single readout of a string.
using modal_pickup_signal = double (*)(modal_obj* obj, int pick);
using string_pickup_signal = double (*)(const waveguide_obj* wg);

// What an interaction record keeps as an object's readouts: a heap table for a modal
// resonator, one function for a string, nothing for a point mass.
struct no_readouts {};
template <class Object>
struct readouts_of {
    using type = no_readouts;
};
template <>
struct readouts_of<modal_obj> {
    using type = modal_pickup_signal*;
};
template <>
struct readouts_of<waveguide_obj> {
    using type = string_pickup_signal;
};

// The per-instance record of an interaction object.
template <class Object1, class Object2, class Interactor>
struct interaction_state {
    Object1* object1 = nullptr;
    Object2* object2 = nullptr;
    Interactor interactor{};
    float contact_offset = 0.0f;
    [[no_unique_address]] typename readouts_of<Object1>::type pickup_signal1{};
    typename readouts_of<Object2>::type pickup_signal2{};
};

// Beyond these the striker is held at the bound: far outside any physical motion, they keep a
// striker that flew off from running away into overflow.
inline constexpr double strike_pos_max = 10000.0;
inline constexpr double strike_pos_min = -10000.0;

// --- The objects at their contact point (a modal resonator's pickup 0) ----------------------
// Audio thread; no allocation.

inline void predict(modal_obj* o) { modal_obj_predict(o); }
inline void predict(waveguide_obj* o) { waveguide_obj_predict(o); }
inline void predict(inertial_obj* o) { inertial_obj_predict(o); }
inline void correct(modal_obj* o) { modal_obj_correct_ahead(o); }
inline void correct(waveguide_obj* o) { waveguide_obj_correct(o); }
inline double displacement(modal_obj* o) { return modal_obj_displacement(o, 0); }
inline double displacement(waveguide_obj* o) { return waveguide_obj_displacement(o); }
inline double displacement(inertial_obj* o) { return inertial_obj_displacement(o); }
inline double velocity(modal_obj* o) { return modal_obj_velocity(o, 0); }
inline double velocity(waveguide_obj* o) { return waveguide_obj_velocity(o); }
inline double velocity(inertial_obj* o) { return inertial_obj_velocity(o); }
inline void add_force(modal_obj* o, double f) { modal_obj_add_force(o, 0, f); }
inline void add_force(waveguide_obj* o, double f) { waveguide_obj_add_force(o, f); }

// Control thread: the response matrix at the contact.
inline const matrix* response_matrix(const modal_obj* o) { return modal_obj_pick_matrix(o, 0); }
inline const matrix* response_matrix(const waveguide_obj* o) { return waveguide_obj_contact_matrix(o); }
inline const matrix* response_matrix(const inertial_obj* o) { return inertial_obj_contact_matrix(o); }

// --- What the kinds of object do differently -----------------------------------------------

// Control thread: object1 set against object2 at displacement `at` with a velocity. A modal
// striker is placed by its mode 0; its other modes are stilled.
inline void place(inertial_obj* o, double at, double velocity) { inertial_obj_set_state(o, at, velocity, 0.0); }
inline void place(modal_obj* o, double at, double velocity) {
    modal_obj_set_state(o, 0, at, velocity, 0.0);
    for (int i = 1; i < o->n_modes; ++i) modal_obj_set_state(o, i, 0.0, 0.0, 0.0);
}

// Audio thread, at a block boundary; no allocation, no post. Whether a part's state is finite,
// and its clearing to the rest state it was created with. An impact law keeps no state from one
// sample to the next.
inline bool state_finite(modal_obj* o) { return modal_obj_state_finite(o); }
inline bool state_finite(waveguide_obj* o) { return waveguide_obj_state_finite(o); }
inline bool state_finite(inertial_obj* o) { return inertial_obj_state_finite(o); }
inline bool state_finite(const frictionor& f) { return frictionor_state_finite(&f); }
inline bool state_finite(const impactor&) { return true; }
inline bool state_finite(const linpactor&) { return true; }
inline void clear_state(modal_obj* o) { modal_obj_clear_state(o); }
inline void clear_state(waveguide_obj* o) { waveguide_obj_clear_state(o); }
inline void clear_state(inertial_obj* o) { inertial_obj_clear_state(o); }
inline void clear_state(frictionor& f) { frictionor_clear_state(&f); }
inline void clear_state(impactor&) {}
inline void clear_state(linpactor&) {}

// Control thread; a part never made (null) is passed over.
inline void free_object(modal_obj* o) { modal_obj_free(o); }
inline void free_object(waveguide_obj* o) { waveguide_obj_free(o); }
inline void free_object(inertial_obj* o) { inertial_obj_free(o); }
// Only a modal resonator's readouts are a heap table.
inline void free_readouts(modal_pickup_signal* table) { std::free(table); }
inline void free_readouts(string_pickup_signal) {}
inline void free_readouts(no_readouts) {}

// The object as a modal resonator, a string or a point mass; null when it is of another kind, so
// that a message or a construction step of a kind the class does not hold does nothing.
inline modal_obj* as_modal(modal_obj* o) { return o; }
inline modal_obj* as_modal(waveguide_obj*) { return nullptr; }
inline modal_obj* as_modal(inertial_obj*) { return nullptr; }
inline waveguide_obj* as_string(waveguide_obj* o) { return o; }
inline waveguide_obj* as_string(modal_obj*) { return nullptr; }
inline inertial_obj* as_point_mass(inertial_obj* o) { return o; }
inline inertial_obj* as_point_mass(modal_obj*) { return nullptr; }

// The signal outlets of an object: one per pickup of a modal resonator, one for a string, none
// for a point mass.
inline int outlet_count(const modal_obj* o) { return o->n_picks; }
inline int outlet_count(const waveguide_obj*) { return 1; }
inline int outlet_count(const inertial_obj*) { return 0; }

// Sample i of an object's first `count` readouts into the outlets from `out` on. Audio thread;
// no allocation.
inline void write_readouts(const modal_pickup_signal* table, modal_obj* o, int count, t_sample* const* out, int i) {
    for (int j = 0; j < count; ++j) out[j][i] = static_cast<t_sample>(table[j](o, j));
}
inline void write_readouts(string_pickup_signal readout, const waveguide_obj* o, int count, t_sample* const* out,
                           int i) {
    if (count > 0) out[0][i] = static_cast<t_sample>(readout(o));
}
inline void write_readouts(no_readouts, const inertial_obj*, int, t_sample* const*, int) {}

// --- The interactors ------------------------------------------------------------------------

// Control thread: the interactor's coefficients from the response matrices at the contact;
// friction also follows the sample rate.
inline void update_coeffs(frictionor& f, const matrix* a, const matrix* b, float sample_rate) {
    frictionor_update_coeffs(&f, a, b, sample_rate);
}
inline void update_coeffs(impactor& imp, const matrix* a, const matrix* b, float) {
    impactor_update_coeffs(&imp, a, b);
}
inline void update_coeffs(linpactor& lin, const matrix* a, const matrix* b, float) {
    linpactor_update_coeffs(&lin, a, b);
}

// Control thread: the impact laws' own numbers as their messages take them: k, alpha, lambda
// for the nonlinear law, k, r for the linear one (its third number unused).
inline void set_law(impactor& imp, float a, float b, float c) { impactor_set(&imp, a, b, c); }
inline void set_law(linpactor& lin, float a, float b, float) { linpactor_set(&lin, a, b); }

// Whether a change of the law's own numbers is due a coefficient update: the linear law's
// coefficients follow k and r, the nonlinear law's depend on the response matrices alone.
inline constexpr bool coeffs_follow_law(const impactor&) { return false; }
inline constexpr bool coeffs_follow_law(const linpactor&) { return true; }

// A point-mass striker's mass comes right after the law's own numbers: fourth after k, alpha,
// lambda, third after k, r.
inline float striker_mass(const impactor&, float, float fourth) { return fourth; }
inline float striker_mass(const linpactor&, float third, float) { return third; }

// The interactor as friction; null for an impact law, whose creation has no bristle state.
inline frictionor* as_friction(frictionor* f) { return f; }
inline frictionor* as_friction(impactor*) { return nullptr; }
inline frictionor* as_friction(linpactor*) { return nullptr; }

// The contact force of one sample: F1 on object1, F2 on object2. Audio thread.
struct force_pair {
    double f1;
    double f2;
};
inline force_pair contact_force(impactor& imp, double x1, double x2, double v1, double v2) {
    force_pair f{};
    impactor_force(&imp, x1, x2, v1, v2, &f.f1, &f.f2);
    return f;
}
inline force_pair contact_force(linpactor& lin, double x1, double x2, double v1, double v2) {
    force_pair f{};
    linpactor_force(&lin, x1, x2, v1, v2, &f.f1, &f.f2);
    return f;
}

// Holds a striker within the bounds and gives the displacement to use for this sample. A
// displacement that is not a number takes the upper bound, as one beyond it does. Audio
// thread; posts once per sample while the striker is found beyond a bound.
double hold_striker(inertial_obj* striker, const char* class_name);
double hold_striker(modal_obj* striker, const char* class_name);

// The first half of a striker's sample against object2, point mass or modal: both open-loop
// steps, the bound on the striker, the contact readouts with the offset of inlet 2 and the
// contact force. Audio thread; posts only while the striker is held at a bound.
template <class State>
force_pair striker_contact_force(State& s, const char* class_name, double in2) {
    predict(s.object1);
    predict(s.object2);
    const double x1 = hold_striker(s.object1, class_name);
    const double v1 = velocity(s.object1);
    s.contact_offset = static_cast<float>(in2);
    const double x2 = displacement(s.object2) + static_cast<double>(s.contact_offset);
    const double v2 = velocity(s.object2);
    return contact_force(s.interactor, x1, x2, v1, v2);
}

// One sample of a point-mass striker against object2 (the hit_mass and tap_mass objects): the
// contact force, the striker's closing step with its external force scaled by its mass,
// object2's force and closing step.
template <class State>
void point_mass_striker_sample(State& s, const char* class_name, double in0, double in1, double in2) {
    const force_pair f = striker_contact_force(s, class_name, in2);
    inertial_obj* striker = s.object1;
    inertial_obj_apply_force(striker, in0 * static_cast<double>(striker->mass) + f.f1);
    add_force(s.object2, in1 + f.f2);
    correct(s.object2);
}

// --- The object class ----------------------------------------------------------------------

template <class Class, class Object1, class Object2, class Interactor>
class interaction_object : public flext_dsp_single {
public:
    using state_type = interaction_state<Object1, Object2, Interactor>;

    // Control thread; may allocate. On failure the failure text is posted and the instance
    // stays incomplete; __init__ then refuses it.
    interaction_object(int argc, const t_atom* argv);
    ~interaction_object() override;

    // The class's registration, made by both exported entries. Control thread.
    static void register_class();
    static void __setup__(t_classid c);
    static flext_obj_single* __init__(int argc, t_atom* argv);
    static void destroy_instance(flext_hdr* hdr);
    static void register_methods(t_classid c);

    // Audio thread; no allocation.
    void m_signal(int n, t_sample* const* in, t_sample* const* out) override;
    // Audio thread, at the block's end. A block that leaves any part's state or any written
    // outlet non-finite puts the whole interaction at rest and is given out as silence, so the
    // next valid input sounds as it would on a fresh instance.
    void recover(int n, t_sample* const* out, int written);

    // Message handlers (control thread; no allocation).
    void m_place(float velocity);
    // The impact law takes k, alpha, lambda; the linear law k, r (its third number unused).
    void m_nteract(float a, float b, float c = 0.0f);
    // The contact's numbers as m_nteract takes them, then the striker's mass.
    void m_nteract_strikr(float a, float b, float c, float d = 0.0f);
    void m_nteract_pressr(const char* selector, int argc, const t_atom* argv);
    void m_actmodes(int which, int n);
    void m_base(int which, float freq_factor, float decay_factor, float gain_factor);
    void m_mode_freqs(int which, const char* selector, int argc, const t_atom* argv);
    void m_mode_ts(int which, const char* selector, int argc, const t_atom* argv);
    void m_mode_contribs(int which, const char* selector, int argc, const t_atom* argv);
    void m_contact_pos2(float pos);
    void m_str_length2(float metres);
    void m_str_tension2(float newtons);
    void m_str_mass2(float kilograms);

    const state_type& state() const { return state_; }

private:
    static const class_description& desc() { return Class::description; }
    static Class* self(flext_base_single* c) { return static_cast<Class*>(c); }
    static const char* tag_name(flext_base_single* c);

    modal_obj* modal(int which) const;
    waveguide_obj* string_object() const { return as_string(state_.object2); }
    int n_modes(int which) const;
    int n_picks(int which) const;
    void update_interactor();
    // The frequency and decay-time lists: refused when shorter than the modes, else one value
    // per mode through the resonator's setter, which checks it.
    void store_mode_list(int which, const char* selector, int argc, const t_atom* argv,
                         void (*set)(modal_obj*, int, float));
    // Length, tension and mass: clamped and stored, then the string and the interactor follow.
    void retune_string(void (*set)(waveguide_obj*, float), float value);
    // A list shorter than its handler needs is refused with a post; true when refused. Counted
    // in 64 bits, so that a need of n_modes + 1 cannot wrap.
    bool refuse_short_list(const char* selector, std::int64_t argc, std::int64_t needed);

    // Construction steps; false when a part could not be obtained. Object `which` (1 or 2) is
    // made into its slot, and its readouts chosen into theirs, by the overload of its kind.
    bool build(build_step step, const creation_atoms& atoms);
    bool create_object(modal_obj*& slot, int which, const creation_atoms& atoms);
    bool create_object(inertial_obj*& slot, int which, const creation_atoms& atoms);
    bool create_object(waveguide_obj*& slot, int which, const creation_atoms& atoms);
    bool choose_readouts(modal_pickup_signal*& table, int which, const creation_atoms& atoms);
    bool choose_readouts(string_pickup_signal& readout, int which, const creation_atoms& atoms);
    bool choose_readouts(no_readouts& none, int which, const creation_atoms& atoms);
    // The texts of a modal resonator's creation, with its number where the class numbers them.
    template <class... Numbers>
    void post_modal_text(const char* text, int which, Numbers... numbers);
    void declare_ports();
    // The interactor's leading atoms: friction's nine properties as they are, an impact law's
    // numbers through the class's own law message (with a point-mass striker, its mass too).
    void apply_interactor_atoms(frictionor& f, const creation_atoms& atoms);
    void apply_interactor_atoms(impactor& imp, const creation_atoms& atoms);
    void apply_interactor_atoms(linpactor& lin, const creation_atoms& atoms);
    void apply_impact_atoms(inertial_obj* striker, const creation_atoms& atoms);
    void apply_impact_atoms(modal_obj* striker, const creation_atoms& atoms);
    void apply_modal_body(int which, modal_obj* m, const creation_atoms& atoms);
    void apply_string_block(waveguide_obj* wg, const creation_atoms& atoms);
    std::int64_t block_position(arg_block block) const;
    static const char* list_selector(handler h);

    static void bind(flext_methods* table, int inlet, const t_symbol* tag, handler h);
    // The law messages a class's interactor answers: the nonlinear impact law takes three
    // numbers, the linear one two (each, with a point-mass striker, then its mass), friction a
    // list. A law message of another interactor is not bound.
    static void bind_law(flext_methods* table, int inlet, const t_symbol* tag, handler h, std::type_identity<impactor>);
    static void bind_law(flext_methods* table, int inlet, const t_symbol* tag, handler h,
                         std::type_identity<linpactor>);
    static void bind_law(flext_methods* table, int inlet, const t_symbol* tag, handler h,
                         std::type_identity<frictionor>);

    // Callbacks: the instance and the converted arguments.
    static bool cb_place(flext_base_single* c, float v) {
        self(c)->m_place(v);
        return true;
    }
    static bool cb_nteract2(flext_base_single* c, float a, float b) {
        self(c)->m_nteract(a, b);
        return true;
    }
    static bool cb_nteract3(flext_base_single* c, float a, float b, float d) {
        self(c)->m_nteract(a, b, d);
        return true;
    }
    static bool cb_nteract_strikr3(flext_base_single* c, float a, float b, float d) {
        self(c)->m_nteract_strikr(a, b, d);
        return true;
    }
    static bool cb_nteract_strikr4(flext_base_single* c, float a, float b, float d, float e) {
        self(c)->m_nteract_strikr(a, b, d, e);
        return true;
    }
    static bool cb_nteract_pressr(flext_base_single* c, int argc, const t_atom* argv) {
        self(c)->m_nteract_pressr(tag_name(c), argc, argv);
        return true;
    }
    template <int Which>
    static bool cb_actmodes(flext_base_single* c, int n) {
        self(c)->m_actmodes(Which, n);
        return true;
    }
    template <int Which>
    static bool cb_base(flext_base_single* c, float a, float b, float d) {
        self(c)->m_base(Which, a, b, d);
        return true;
    }
    template <int Which>
    static bool cb_mode_freqs(flext_base_single* c, int argc, const t_atom* argv) {
        self(c)->m_mode_freqs(Which, tag_name(c), argc, argv);
        return true;
    }
    template <int Which>
    static bool cb_mode_ts(flext_base_single* c, int argc, const t_atom* argv) {
        self(c)->m_mode_ts(Which, tag_name(c), argc, argv);
        return true;
    }
    template <int Which>
    static bool cb_mode_contribs(flext_base_single* c, int argc, const t_atom* argv) {
        self(c)->m_mode_contribs(Which, tag_name(c), argc, argv);
        return true;
    }
    static bool cb_contact_pos2(flext_base_single* c, float v) {
        self(c)->m_contact_pos2(v);
        return true;
    }
    static bool cb_str_length2(flext_base_single* c, float v) {
        self(c)->m_str_length2(v);
        return true;
    }
    static bool cb_str_tension2(flext_base_single* c, float v) {
        self(c)->m_str_tension2(v);
        return true;
    }
    static bool cb_str_mass2(flext_base_single* c, float v) {
        self(c)->m_str_mass2(v);
        return true;
    }

    float sample_rate;
    state_type state_;
    bool complete_ = false;  // every part obtained; an incomplete instance is refused
};

}  // namespace korvel::solid

#include "interaction_frame_impl.h"

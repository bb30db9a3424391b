// Solid-interaction frame: the member definitions of interaction_object (included by its header).
#pragma once

namespace solid {

// Sums of block sizes saturate: a layout past the int64 range only ever points past the end.
inline std::int64_t add_saturating(std::int64_t a, std::int64_t b) {
    std::int64_t r;
    return __builtin_add_overflow(a, b, &r) ? INT64_MAX : r;
}

inline std::int64_t head_size(int picks) { return 2 + static_cast<std::int64_t>(picks); }

inline std::int64_t body_size(int modes, int picks) {
    const std::int64_t n = modes;
    const std::int64_t p = picks;
    return add_saturating(3 + 2 * n, p * (n + 1));
}

inline constexpr std::int64_t string_block_size = 5;

// --- Registration ----------------------------------------------------------------------------

template <class C, class O1, class O2, class I>
void interaction_object<C, O1, O2, I>::register_class() {
    obj_add(false, true, false, false, desc().id_name, desc().names, &__setup__, &__init__, &destroy_instance,
            A_GIMME, A_NOTHING);
}

template <class C, class O1, class O2, class I>
void interaction_object<C, O1, O2, I>::__setup__(t_classid c) {
    flext_obj_single::__setup__(c);
    flext_base_single::Setup(c);
    flext_dsp_single::Setup(c);
    register_methods(c);
}

template <class C, class O1, class O2, class I>
flext_obj_single* interaction_object<C, O1, O2, I>::__init__(int argc, t_atom* argv) {
    C* obj = new C(argc, argv);
    if (obj && !obj->complete_) {
        // It cannot run without the part it lacks; the layer reports the refusal.
        delete obj;
        return nullptr;
    }
    return obj;
}

template <class C, class O1, class O2, class I>
void interaction_object<C, O1, O2, I>::destroy_instance(flext_hdr* hdr) {
    if (hdr->data) delete hdr->data;
}

template <class C, class O1, class O2, class I>
const char* interaction_object<C, O1, O2, I>::tag_name(flext_base_single* c) {
    const t_symbol* tag = c->thisTag();
    return tag ? tag->s_name : "";
}

template <class C, class O1, class O2, class I>
void interaction_object<C, O1, O2, I>::bind(flext_methods* table, int inlet, const t_symbol* tag, handler h) {
    switch (h) {
    case handler::place:
        AddMethod(table, inlet, tag, &cb_place);
        break;
    case handler::nteract:
        if constexpr (std::is_same_v<I, linpactor>) AddMethod(table, inlet, tag, &cb_nteract2);
        else AddMethod(table, inlet, tag, &cb_nteract3);
        break;
    case handler::nteract_strikr:
        if constexpr (std::is_same_v<I, linpactor>) AddMethod(table, inlet, tag, &cb_nteract_strikr3);
        else AddMethod(table, inlet, tag, &cb_nteract_strikr4);
        break;
    case handler::nteract_pressr:
        AddMethod(table, inlet, tag, &cb_nteract_pressr);
        break;
    case handler::actmodes1:
        AddMethod(table, inlet, tag, &cb_actmodes<1>);
        break;
    case handler::actmodes2:
        AddMethod(table, inlet, tag, &cb_actmodes<2>);
        break;
    case handler::base1:
        AddMethod(table, inlet, tag, &cb_base<1>);
        break;
    case handler::base2:
        AddMethod(table, inlet, tag, &cb_base<2>);
        break;
    case handler::mode_freqs1:
        AddMethod(table, inlet, tag, &cb_mode_freqs<1>);
        break;
    case handler::mode_freqs2:
        AddMethod(table, inlet, tag, &cb_mode_freqs<2>);
        break;
    case handler::mode_ts1:
        AddMethod(table, inlet, tag, &cb_mode_ts<1>);
        break;
    case handler::mode_ts2:
        AddMethod(table, inlet, tag, &cb_mode_ts<2>);
        break;
    case handler::mode_contribs1:
        AddMethod(table, inlet, tag, &cb_mode_contribs<1>);
        break;
    case handler::mode_contribs2:
        AddMethod(table, inlet, tag, &cb_mode_contribs<2>);
        break;
    case handler::contact_pos2:
        AddMethod(table, inlet, tag, &cb_contact_pos2);
        break;
    case handler::str_length2:
        AddMethod(table, inlet, tag, &cb_str_length2);
        break;
    case handler::str_tension2:
        AddMethod(table, inlet, tag, &cb_str_tension2);
        break;
    case handler::str_mass2:
        AddMethod(table, inlet, tag, &cb_str_mass2);
        break;
    }
}

// A handler that takes one number is the untagged float of its inlet; every other one (several
// numbers, a variable list) the untagged list.
inline bool takes_one_number(handler h) {
    switch (h) {
    case handler::place:
    case handler::contact_pos2:
    case handler::str_length2:
    case handler::str_tension2:
    case handler::str_mass2:
        return true;
    default:
        return false;
    }
}

template <class C, class O1, class O2, class I>
void interaction_object<C, O1, O2, I>::register_methods(t_classid c) {
    flext_methods* table = ClMeths(c);
    for (const selector_spec& s : desc().selectors) bind(table, 0, gensym(s.selector), s.call);
    for (const selector_spec& s : desc().selectors) {
        if (s.untagged_inlet < 0) continue;
        bind(table, s.untagged_inlet, takes_one_number(s.call) ? sym_float : sym_list, s.call);
    }
}

// --- Construction and freeing ------------------------------------------------------------------

template <class C, class O1, class O2, class I>
interaction_object<C, O1, O2, I>::interaction_object(int argc, const t_atom* argv) {
    korvel_toolkit::post_banner(desc().name, desc().description_lines);
    sample_rate = Samplerate();
    const creation_atoms atoms(argc, argv);
    for (build_step step : desc().construction) {
        if (!build(step, atoms)) return;
    }
    state_.contact_offset = 0.0f;
    complete_ = true;
    post("%s: External initialization completed.", desc().name);
}

template <class C, class O1, class O2, class I>
interaction_object<C, O1, O2, I>::~interaction_object() {
    // Safe on a half-built instance: every part starts out missing.
    if constexpr (modal1) modal_obj_free(state_.object1);
    else inertial_obj_free(state_.object1);
    if constexpr (modal2) modal_obj_free(state_.object2);
    else waveguide_obj_free(state_.object2);
    if constexpr (modal1) std::free(state_.pickup_signal1);
    if constexpr (modal2) std::free(state_.pickup_signal2);
}

template <class C, class O1, class O2, class I>
bool interaction_object<C, O1, O2, I>::build(build_step step, const creation_atoms& atoms) {
    switch (step) {
    case build_step::object1:
        if constexpr (modal1) return create_modal_object(1, atoms);
        else return create_point_mass();
    case build_step::table1:
        if constexpr (modal1) return choose_modal_readouts(1, atoms);
        else return true;
    case build_step::object2:
        if constexpr (modal2) return create_modal_object(2, atoms);
        else return create_waveguide_object();
    case build_step::table2:
        if constexpr (modal2) return choose_modal_readouts(2, atoms);
        else {
            choose_string_readout(atoms);
            return true;
        }
    case build_step::ports:
        declare_ports();
        return true;
    case build_step::interactor:
        apply_interactor_atoms(atoms);
        return true;
    case build_step::friction_state:
        if constexpr (std::is_same_v<I, frictionor>) frictionor_set_state(&state_.interactor, 0.0, 0.0);
        return true;
    case build_step::striker_rest:
        if constexpr (mass1) inertial_obj_set_state(state_.object1, 0.0, 0.0, 0.0);
        return true;
    case build_step::body1:
        if constexpr (modal1) apply_modal_body(1, atoms);
        return true;
    case build_step::body2:
        if constexpr (modal2) apply_modal_body(2, atoms);
        return true;
    case build_step::string_block:
        if constexpr (string2) apply_string_block(atoms);
        return true;
    }
    return true;
}

template <class C, class O1, class O2, class I>
std::int64_t interaction_object<C, O1, O2, I>::block_position(arg_block block) const {
    // The heads precede every block whose position depends on them, so the counts of the
    // blocks before this one are settled when it is read.
    std::int64_t pos = 0;
    for (arg_block b : desc().layout) {
        if (b == block) return pos;
        std::int64_t size = 0;
        switch (b) {
        case arg_block::interactor:
            size = desc().interactor_atoms;
            break;
        case arg_block::head1:
            size = head_size(n_picks(1));
            break;
        case arg_block::head2:
            size = head_size(n_picks(2));
            break;
        case arg_block::body1:
            size = body_size(n_modes(1), n_picks(1));
            break;
        case arg_block::body2:
            size = body_size(n_modes(2), n_picks(2));
            break;
        case arg_block::string:
            size = string_block_size;
            break;
        }
        pos = add_saturating(pos, size);
    }
    return pos;
}

template <class C, class O1, class O2, class I>
modal_obj* interaction_object<C, O1, O2, I>::modal(int which) const {
    if constexpr (modal1) {
        if (which == 1) return state_.object1;
    }
    if constexpr (modal2) {
        if (which == 2) return state_.object2;
    }
    return nullptr;
}

template <class C, class O1, class O2, class I>
int interaction_object<C, O1, O2, I>::n_modes(int which) const {
    const modal_obj* m = modal(which);
    return m ? m->n_modes : 0;
}

template <class C, class O1, class O2, class I>
int interaction_object<C, O1, O2, I>::n_picks(int which) const {
    const modal_obj* m = modal(which);
    return m ? m->n_picks : 0;
}

template <class C, class O1, class O2, class I>
bool interaction_object<C, O1, O2, I>::create_modal_object(int which, const creation_atoms& atoms) {
    const modal_texts& t = desc().modal;
    const std::int64_t head = block_position(which == 1 ? arg_block::head1 : arg_block::head2);
    const int count = atoms.remaining(head);
    int n = 1;
    int p = 1;
    if (count >= 1) {
        n = atoms.count(head);
        if (n <= 0) {
            if (t.numbered) post(t.n_modes, desc().name, which);
            else post(t.n_modes, desc().name);
            n = 1;
        }
        if (count >= 2) {
            p = atoms.count(head + 1);
            if (p <= 0) {
                if (t.numbered) post(t.n_picks, desc().name, which);
                else post(t.n_picks, desc().name);
                p = 1;
            }
        }
    }
    if (t.numbered) post(t.counts, desc().name, which, n, p);
    else post(t.counts, desc().name, n, p);
    modal_obj* m = modal_obj_new(n, p);
    if (!m) {
        if (t.numbered) post(t.failure, desc().name, which);
        else post(t.failure, desc().name);
        return false;
    }
    if constexpr (modal1) {
        if (which == 1) state_.object1 = m;
    }
    if constexpr (modal2) {
        if (which == 2) state_.object2 = m;
    }
    return true;
}

template <class C, class O1, class O2, class I>
bool interaction_object<C, O1, O2, I>::create_point_mass() {
    if constexpr (mass1) {
        state_.object1 = inertial_obj_new();
        if (!state_.object1) {
            post("%s: !!! Creation of new inertial_obj failed!", desc().name);
            return false;
        }
    }
    return true;
}

template <class C, class O1, class O2, class I>
bool interaction_object<C, O1, O2, I>::create_waveguide_object() {
    if constexpr (string2) {
        state_.object2 = waveguide_obj_new(sample_rate);
        if (!state_.object2) {
            post("%s: !!! Creation of new waveguide_obj failed!", desc().name);
            return false;
        }
    }
    return true;
}

template <class C, class O1, class O2, class I>
bool interaction_object<C, O1, O2, I>::choose_modal_readouts(int which, const creation_atoms& atoms) {
    const int p = n_picks(which);
    auto* table = static_cast<modal_pickup_signal*>(std::calloc(static_cast<std::size_t>(p), sizeof(modal_pickup_signal)));
    if (!table) {
        post(which == 1 ? desc().table1_failure : desc().table2_failure, desc().name);
        return false;
    }
    if constexpr (modal1) {
        if (which == 1) state_.pickup_signal1 = table;
    }
    if constexpr (modal2) {
        if (which == 2) state_.pickup_signal2 = table;
    }
    const std::int64_t flags = block_position(which == 1 ? arg_block::head1 : arg_block::head2) + 2;
    for (int j = 0; j < p; ++j) {
        if (atoms.velocity_flag(flags + j)) {
            table[j] = &modal_obj_velocity;
            post(which == 1 ? "%s: Pickup %d of object1 reads velocity information."
                            : "%s: Pickup %d of object2 reads velocity information.",
                 desc().name, j);
        } else {
            table[j] = &modal_obj_displacement;
            post(which == 1 ? "%s: Pickup %d of object1 reads displacement information."
                            : "%s: Pickup %d of object2 reads displacement information.",
                 desc().name, j);
        }
    }
    return true;
}

template <class C, class O1, class O2, class I>
void interaction_object<C, O1, O2, I>::choose_string_readout(const creation_atoms& atoms) {
    if constexpr (string2) {
        if (atoms.velocity_flag(block_position(arg_block::string) + 4)) {
            state_.pickup_signal2 = &waveguide_obj_velocity;
            post("%s: Pickup of object2 reads velocity information.", desc().name);
        } else {
            state_.pickup_signal2 = &waveguide_obj_displacement;
            post("%s: Pickup of object2 reads displacement information.", desc().name);
        }
    }
}

inline flext_base_single::xlettype xlet_of(port_kind kind) {
    switch (kind) {
    case port_kind::signal:
        return flext_base_single::xlet_sig;
    case port_kind::number:
        return flext_base_single::xlet_float;
    case port_kind::list:
        return flext_base_single::xlet_list;
    }
    return flext_base_single::xlet_any;
}

template <class C, class O1, class O2, class I>
void interaction_object<C, O1, O2, I>::declare_ports() {
    for (const inlet_spec& in : desc().inlets) AddInlet(xlet_of(in.kind), 1, in.assist);
    if constexpr (modal1) AddOutlet(xlet_sig, state_.object1->n_picks, desc().outlet1_assist);
    if constexpr (modal2) AddOutlet(xlet_sig, state_.object2->n_picks, desc().outlet2_assist);
    else AddOutlet(xlet_sig, 1, desc().outlet2_assist);
}

template <class C, class O1, class O2, class I>
void interaction_object<C, O1, O2, I>::apply_interactor_atoms(const creation_atoms& a) {
    if constexpr (std::is_same_v<I, frictionor>) {
        frictionor_set(&state_.interactor, a.number(0), a.number(1), a.number(2), a.number(3), a.number(4), a.number(5),
                       a.number(6), a.number(7), a.number(8));
    } else if constexpr (mass1) {
        m_nteract_strikr(a.number(0), a.number(1), a.number(2), a.number(3));
    } else {
        m_nteract(a.number(0), a.number(1), a.number(2));
    }
}

template <class C, class O1, class O2, class I>
const char* interaction_object<C, O1, O2, I>::list_selector(handler h) {
    // In the constructor no message is being handled: the count message names the selector of
    // the handler that the creation list is applied through.
    for (const selector_spec& s : desc().selectors) {
        if (s.call == h) return s.selector;
    }
    return "";
}

template <class C, class O1, class O2, class I>
void interaction_object<C, O1, O2, I>::apply_modal_body(int which, const creation_atoms& atoms) {
    modal_obj* m = modal(which);
    const int n = m->n_modes;
    const int p = m->n_picks;
    const std::int64_t body = block_position(which == 1 ? arg_block::body1 : arg_block::body2);
    const std::int64_t freqs = body + 3;
    const std::int64_t decays = freqs + n;
    const std::int64_t weights = decays + n;
    m_mode_freqs(which, list_selector(which == 1 ? handler::mode_freqs1 : handler::mode_freqs2),
                 atoms.remaining(freqs), atoms.from(freqs));
    m_mode_ts(which, list_selector(which == 1 ? handler::mode_ts1 : handler::mode_ts2), atoms.remaining(decays),
              atoms.from(decays));
    const char* contribs = list_selector(which == 1 ? handler::mode_contribs1 : handler::mode_contribs2);
    for (int k = 0; k < p; ++k) {
        const std::int64_t block = add_saturating(weights, static_cast<std::int64_t>(k) * (n + 1));
        m_mode_contribs(which, contribs, atoms.remaining(block), atoms.from(block));
    }
    for (int i = 0; i < n; ++i) modal_obj_set_state(m, i, 0.0, 0.0, 0.0);
    modal_obj_set_base(m, atoms.number(body), atoms.number(body + 1), atoms.number(body + 2));
    modal_obj_update_coeffs(m, sample_rate);
    update_interactor();
}

template <class C, class O1, class O2, class I>
void interaction_object<C, O1, O2, I>::apply_string_block(const creation_atoms& atoms) {
    const std::int64_t s = block_position(arg_block::string);
    m_str_length2(atoms.number(s + 1));
    m_str_tension2(atoms.number(s + 2));
    m_str_mass2(atoms.number(s + 3));
    m_contact_pos2(atoms.number(s));
    waveguide_obj_set_state(state_.object2, 0.0, 0.0, 0.0, 0.0, 0.0);
}

// --- Message handlers --------------------------------------------------------------------------

template <class C, class O1, class O2, class I>
void interaction_object<C, O1, O2, I>::update_interactor() {
    const matrix* a = response_matrix(state_.object1);
    const matrix* b = response_matrix(state_.object2);
    if constexpr (std::is_same_v<I, frictionor>) frictionor_update_coeffs(&state_.interactor, a, b, sample_rate);
    else if constexpr (std::is_same_v<I, impactor>) impactor_update_coeffs(&state_.interactor, a, b);
    else linpactor_update_coeffs(&state_.interactor, a, b);
}

template <class C, class O1, class O2, class I>
void interaction_object<C, O1, O2, I>::m_place(float velocity) {
    const double at = displacement(state_.object2) + static_cast<double>(state_.contact_offset);
    if constexpr (mass1) {
        inertial_obj_set_state(state_.object1, at, static_cast<double>(velocity), 0.0);
    } else {
        modal_obj* m = state_.object1;
        modal_obj_set_state(m, 0, at, static_cast<double>(velocity), 0.0);
        for (int i = 1; i < m->n_modes; ++i) modal_obj_set_state(m, i, 0.0, 0.0, 0.0);
    }
}

template <class C, class O1, class O2, class I>
void interaction_object<C, O1, O2, I>::m_nteract(float a, float b, float c) {
    if constexpr (std::is_same_v<I, impactor>) {
        // k, alpha, lambda; the coefficients depend on the response matrices alone.
        impactor_set(&state_.interactor, a, b, c);
    } else if constexpr (std::is_same_v<I, linpactor>) {
        // k, r
        linpactor_set(&state_.interactor, a, b);
        update_interactor();
    }
}

template <class C, class O1, class O2, class I>
void interaction_object<C, O1, O2, I>::m_nteract_strikr(float a, float b, float c, float d) {
    if constexpr (mass1) {
        // The mass comes last: after k, alpha, lambda for the impact law, after k, r for the
        // linear one.
        const float mass = std::is_same_v<I, linpactor> ? c : d;
        inertial_obj_set_mass(state_.object1, mass);
        inertial_obj_update_coeffs(state_.object1, sample_rate);
        if constexpr (std::is_same_v<I, impactor>) impactor_set(&state_.interactor, a, b, c);
        else if constexpr (std::is_same_v<I, linpactor>) linpactor_set(&state_.interactor, a, b);
        update_interactor();
    }
}

template <class C, class O1, class O2, class I>
void interaction_object<C, O1, O2, I>::m_nteract_pressr(const char* selector, int argc, const t_atom* argv) {
    if constexpr (std::is_same_v<I, frictionor>) {
        if (argc < 9) {
            post("%s %s - number of arguments doesn't match", thisName(), selector);
            return;
        }
        frictionor_set(&state_.interactor, atom_number(argv[0]), atom_number(argv[1]), atom_number(argv[2]),
                       atom_number(argv[3]), atom_number(argv[4]), atom_number(argv[5]), atom_number(argv[6]),
                       atom_number(argv[7]), atom_number(argv[8]));
        update_interactor();
    }
}

template <class C, class O1, class O2, class I>
void interaction_object<C, O1, O2, I>::m_actmodes(int which, int n) {
    if (modal_obj* m = modal(which)) modal_obj_set_active_modes(m, n);
}

template <class C, class O1, class O2, class I>
void interaction_object<C, O1, O2, I>::m_base(int which, float freq_factor, float decay_factor, float gain_factor) {
    modal_obj* m = modal(which);
    if (!m) return;
    modal_obj_set_base(m, freq_factor, decay_factor, gain_factor);
    modal_obj_update_coeffs(m, sample_rate);
    update_interactor();
}

template <class C, class O1, class O2, class I>
void interaction_object<C, O1, O2, I>::store_mode_list(int which, const char* selector, int argc, const t_atom* argv,
                                                        void (*set)(modal_obj*, int, float)) {
    modal_obj* m = modal(which);
    if (!m) return;
    if (argc < m->n_modes) {
        post("%s %s - number of arguments doesn't match", thisName(), selector);
        return;
    }
    for (int i = 0; i < m->n_modes; ++i) set(m, i, atom_number(argv[i]));
}

template <class C, class O1, class O2, class I>
void interaction_object<C, O1, O2, I>::m_mode_freqs(int which, const char* selector, int argc, const t_atom* argv) {
    store_mode_list(which, selector, argc, argv, &modal_obj_set_freq);
}

template <class C, class O1, class O2, class I>
void interaction_object<C, O1, O2, I>::m_mode_ts(int which, const char* selector, int argc, const t_atom* argv) {
    store_mode_list(which, selector, argc, argv, &modal_obj_set_decay);
}

template <class C, class O1, class O2, class I>
void interaction_object<C, O1, O2, I>::m_mode_contribs(int which, const char* selector, int argc,
                                                        const t_atom* argv) {
    modal_obj* m = modal(which);
    if (!m) return;
    // Compared in 64 bits: n_modes + 1 must not wrap for the largest resonator.
    if (static_cast<std::int64_t>(argc) < static_cast<std::int64_t>(m->n_modes) + 1) {
        post("%s %s - number of arguments doesn't match", thisName(), selector);
        return;
    }
    const int pick = atom_count(argv[0]);
    for (int i = 0; i < m->n_modes; ++i) modal_obj_set_weight(m, i, pick, atom_number(argv[i + 1]));
}

template <class C, class O1, class O2, class I>
void interaction_object<C, O1, O2, I>::m_contact_pos2(float pos) {
    if constexpr (string2) waveguide_obj_set_contact_pos(state_.object2, pos);
}

template <class C, class O1, class O2, class I>
void interaction_object<C, O1, O2, I>::retune_string(void (*set)(waveguide_obj*, float), float value) {
    if constexpr (string2) {
        set(state_.object2, value);
        waveguide_obj_update_coeffs(state_.object2);
        update_interactor();
    }
}

template <class C, class O1, class O2, class I>
void interaction_object<C, O1, O2, I>::m_str_length2(float metres) {
    retune_string(&waveguide_obj_set_length, metres);
}

template <class C, class O1, class O2, class I>
void interaction_object<C, O1, O2, I>::m_str_tension2(float newtons) {
    retune_string(&waveguide_obj_set_tension, newtons);
}

template <class C, class O1, class O2, class I>
void interaction_object<C, O1, O2, I>::m_str_mass2(float kilograms) {
    retune_string(&waveguide_obj_set_mass, kilograms);
}

// --- Signal loop -------------------------------------------------------------------------------

// A force sample that is not finite has no physical meaning, and once added it would stay in a
// resonator's modes or a string's delay lines for ever: it counts as no force.
inline double external_force(t_sample x) { return std::isfinite(x) ? static_cast<double>(x) : 0.0; }

template <class C, class O1, class O2, class I>
void interaction_object<C, O1, O2, I>::m_signal(int n, t_sample* const* in, t_sample* const* out) {
    const t_sample* force1 = in[0];
    const t_sample* force2 = in[1];
    const t_sample* offset = in[2];
    state_type& s = state_;
    // The pickup counts are fixed at creation, so they may live in locals for the block. The
    // layer builds at most its own limit of outlets: pickups beyond the outlets it built are
    // stepped but not written, as there is no vector to write them to.
    const int outlets = CntOutSig();
    const int written1 = std::min(n_picks(1), outlets);
    const int written2 = modal2 ? std::min(n_picks(2), outlets - written1) : 0;
    const bool string_written = string2 && written1 < outlets;
    for (int i = 0; i < n; ++i) {
        // The three inputs of sample i are taken before any outlet of sample i is written:
        // hosts may hand an input and an output the same storage.
        C::sample(s, external_force(force1[i]), external_force(force2[i]), static_cast<double>(offset[i]));
        int outlet = 0;
        if constexpr (modal1) {
            for (int j = 0; j < written1; ++j) out[outlet++][i] = static_cast<t_sample>(s.pickup_signal1[j](s.object1, j));
        }
        if constexpr (modal2) {
            for (int j = 0; j < written2; ++j) out[outlet++][i] = static_cast<t_sample>(s.pickup_signal2[j](s.object2, j));
        } else {
            if (string_written) out[outlet][i] = static_cast<t_sample>(s.pickup_signal2(s.object2));
        }
    }
}

}  // namespace solid

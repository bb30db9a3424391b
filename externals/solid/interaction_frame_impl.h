// Solid-interaction frame: the member definitions of interaction_object (included by its header).
#pragma once

namespace korvel::solid {

// Sums of block sizes saturate: a layout past the int64 range only ever points past the end.
inline std::int64_t add_saturating(std::int64_t a, std::int64_t b) {
    std::int64_t r;
    // Only positive overflow is handled, which is enough because the operands here are sizes and
    // positions, never negative. The builtin reports the overflow instead of performing an
    // undefined signed one.
    return __builtin_add_overflow(a, b, &r) ? INT64_MAX : r;
}

// A head is the mode count, the pickup count and one readout flag per pickup: 3 pickups take 5
// atoms.
inline std::int64_t head_size(int picks) { return 2 + static_cast<std::int64_t>(picks); }

// A body is three base factors, n frequencies, n decay times, then one row per pickup holding the
// pickup's index and n weights. With 2 modes and 3 pickups that is 3 + 4 + 3 * 3 = 16 atoms.
inline std::int64_t body_size(int modes, int picks) {
    // Widened before multiplying: two int counts near 2^31 give a product near 2^62, which fits in
    // 64 bits but not in an int.
    const std::int64_t n = modes;
    const std::int64_t p = picks;
    return add_saturating(3 + 2 * n, p * (n + 1));
}

// In order: contact position, length, tension, mass and the readout flag. apply_string_block reads
// the first four, choose_readouts the fifth.
inline constexpr std::int64_t string_block_size = 5;

// --- Registration ----------------------------------------------------------------------------

template <class C, class O1, class O2, class I>
void interaction_object<C, O1, O2, I>::register_class() {
    // A_GIMME has the layer hand over the creation arguments as one untyped list, so missing,
    // surplus or mistyped atoms are dealt with in the constructor and its build steps.
    obj_add(false, true, false, false, desc().id_name, desc().names, &__setup__, &__init__, &destroy_instance, A_GIMME,
            A_NOTHING);
}

template <class C, class O1, class O2, class I>
void interaction_object<C, O1, O2, I>::__setup__(t_classid c) {
    flext_obj_single::__setup__(c);
    flext_base_single::Setup(c);
    flext_dsp_single::Setup(c);
    describe_arguments(c, desc());
    describe_messages(c, desc());
    register_methods(c);
}

template <class C, class O1, class O2, class I>
flext_obj_single* interaction_object<C, O1, O2, I>::__init__(int argc, t_atom* argv) {
    C* obj = new C(argc, argv);
    // A constructor cannot return a failure, so complete_ carries it: it is set only after the
    // last build step has succeeded. The delete runs the destructor, which frees whatever the
    // earlier steps had made.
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

// A missing tag symbol becomes a printable string, so the result can go straight to a "%s" in
// post.
template <class C, class O1, class O2, class I>
const char* interaction_object<C, O1, O2, I>::tag_name(flext_base_single* c) {
    const t_symbol* tag = c->thisTag();
    return tag ? tag->s_name : "";
}

// Called up to twice for one handler: with the selector's own name on inlet 0, and with the
// generic float or list symbol on its untagged inlet. The number in a callback's template argument
// is the object it acts on.
template <class C, class O1, class O2, class I>
void interaction_object<C, O1, O2, I>::bind(flext_methods* table, int inlet, const t_symbol* tag, handler h) {
    switch (h) {
    case handler::place:
        AddMethod(table, inlet, tag, &cb_place);
        break;
    case handler::nteract:
    case handler::nteract_strikr:
    case handler::nteract_pressr:
        bind_law(table, inlet, tag, h, std::type_identity<I>{});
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

template <class C, class O1, class O2, class I>
void interaction_object<C, O1, O2, I>::bind_law(flext_methods* table, int inlet, const t_symbol* tag, handler h,
                                                std::type_identity<impactor>) {
    // Three numbers set this law, and the striker form adds a fourth, from which the striker's
    // mass is derived. A handler matching neither test registers nothing.
    if (h == handler::nteract) AddMethod(table, inlet, tag, &cb_nteract3);
    if (h == handler::nteract_strikr) AddMethod(table, inlet, tag, &cb_nteract_strikr4);
}

template <class C, class O1, class O2, class I>
void interaction_object<C, O1, O2, I>::bind_law(flext_methods* table, int inlet, const t_symbol* tag, handler h,
                                                std::type_identity<linpactor>) {
    // The linear law takes one number fewer than impactor in both forms, hence its own callbacks
    // for the same two handlers.
    if (h == handler::nteract) AddMethod(table, inlet, tag, &cb_nteract2);
    if (h == handler::nteract_strikr) AddMethod(table, inlet, tag, &cb_nteract_strikr3);
}

template <class C, class O1, class O2, class I>
void interaction_object<C, O1, O2, I>::bind_law(flext_methods* table, int inlet, const t_symbol* tag, handler h,
                                                std::type_identity<frictionor>) {
    // Friction is set by a list of nine numbers, so it has a handler of its own, and the two
    // impact handlers bind nothing here.
    if (h == handler::nteract_pressr) AddMethod(table, inlet, tag, &cb_nteract_pressr);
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
    // The named selectors all go to inlet 0. A row such as {"start_rubbing", handler::place, 3} is
    // bound here by name, then again below as a bare float on inlet 3.
    for (const selector_spec& s : desc().selectors) bind(table, 0, gensym(s.selector), s.call);
    for (const selector_spec& s : desc().selectors) {
        // A negative inlet marks a message that can be reached by its name only.
        if (s.untagged_inlet < 0) continue;
        bind(table, s.untagged_inlet, takes_one_number(s.call) ? sym_float : sym_list, s.call);
    }
}

// --- Construction and freeing ------------------------------------------------------------------

template <class C, class O1, class O2, class I>
interaction_object<C, O1, O2, I>::interaction_object(int argc, const t_atom* argv) {
    korvel::post_banner(desc().name, desc().description_lines);
    // Read before the build steps run, because creating a string and computing coefficients both
    // use it.
    sample_rate = Samplerate();
    const creation_atoms atoms(argc, argv);
    for (build_step step : desc().construction) {
        // The steps run in the order of the class's table, which matters: a pickup table needs its
        // object's pickup count, and later block positions need the counts of both objects. The
        // first failure leaves complete_ false, and __init__ then discards the instance.
        if (!build(step, atoms)) return;
    }
    state_.contact_offset = 0.0f;
    complete_ = true;
    post("%s: External initialization completed.", desc().name);
}

template <class C, class O1, class O2, class I>
interaction_object<C, O1, O2, I>::~interaction_object() {
    // Safe on a half-built instance: every part starts out missing.
    free_object(state_.object1);
    free_object(state_.object2);
    free_readouts(state_.pickup_signal1);
    free_readouts(state_.pickup_signal2);
}

// Only the steps that create an object or its pickup table can return false. The others do nothing
// when the class lacks the part they address, so different classes can share this switch.
template <class C, class O1, class O2, class I>
bool interaction_object<C, O1, O2, I>::build(build_step step, const creation_atoms& atoms) {
    switch (step) {
    case build_step::object1:
        return create_object(state_.object1, 1, atoms);
    case build_step::table1:
        return choose_readouts(state_.pickup_signal1, 1, atoms);
    case build_step::object2:
        return create_object(state_.object2, 2, atoms);
    case build_step::table2:
        return choose_readouts(state_.pickup_signal2, 2, atoms);
    case build_step::ports:
        declare_ports();
        return true;
    case build_step::interactor:
        // Overloads on the law's type choose how the atoms are read. For the impact laws this runs
        // the message handlers, which use object1 and may read both response matrices, so both
        // objects must exist by now.
        apply_interactor_atoms(state_.interactor, atoms);
        return true;
    case build_step::friction_state:
        if (frictionor* f = as_friction(&state_.interactor)) frictionor_set_state(f, 0.0, 0.0);
        return true;
    case build_step::striker_rest:
        if (inertial_obj* striker = as_point_mass(state_.object1)) inertial_obj_set_state(striker, 0.0, 0.0, 0.0);
        return true;
    case build_step::body1:
        if (modal_obj* m = modal(1)) apply_modal_body(1, m, atoms);
        return true;
    case build_step::body2:
        if (modal_obj* m = modal(2)) apply_modal_body(2, m, atoms);
        return true;
    case build_step::string_block:
        if (waveguide_obj* wg = string_object()) apply_string_block(wg, atoms);
        return true;
    }
    return true;
}

template <class C, class O1, class O2, class I>
std::int64_t interaction_object<C, O1, O2, I>::block_position(arg_block block) const {
    // The heads precede every block whose position depends on them, so the counts of the
    // blocks before this one are settled when it is read.
    std::int64_t pos = 0;
    // Example with the layout interactor (9 atoms), head1, head2, body1, body2: if object1 has 2
    // modes and 1 pickup and object2 has 2 pickups, head1 is at 9, head2 at 12, body1 at 16 and
    // body2 at 26. Before object1 exists its pickup count is 0, which would put head2 at 11.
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
    // A block absent from the layout gets the position just past the last block.
    return pos;
}

// Callers test for null, which stands for an object that has no modes or a number other than 1 and
// 2. That lets the handlers be written once for every pairing of objects.
template <class C, class O1, class O2, class I>
modal_obj* interaction_object<C, O1, O2, I>::modal(int which) const {
    if (which == 1) return as_modal(state_.object1);
    if (which == 2) return as_modal(state_.object2);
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
template <class... Numbers>
void interaction_object<C, O1, O2, I>::post_modal_text(const char* text, int which, Numbers... numbers) {
    // The texts are printf-style formats, so the arguments must match their placeholders. A class
    // that sets numbered needs an object %d right after the name in each text; otherwise every
    // later number would land in the wrong place.
    if (desc().modal.numbered)
        post(text, desc().name, which, numbers...);
    else
        post(text, desc().name, numbers...);
}

template <class C, class O1, class O2, class I>
bool interaction_object<C, O1, O2, I>::create_object(modal_obj*& slot, int which, const creation_atoms& atoms) {
    const modal_texts& t = desc().modal;
    const std::int64_t head = block_position(which == 1 ? arg_block::head1 : arg_block::head2);
    // Absent counts silently default to 1, while a count that is present but not positive is
    // reported and then replaced by 1. A head of "0 3" therefore gives one message, 1 mode and 3
    // pickups. A symbol reads as 0 and is treated the same way.
    const int count = atoms.remaining(head);
    int n = 1;
    int p = 1;
    if (count >= 1) {
        n = atoms.count(head);
        if (n <= 0) {
            post_modal_text(t.n_modes, which);
            n = 1;
        }
        if (count >= 2) {
            p = atoms.count(head + 1);
            if (p <= 0) {
                post_modal_text(t.n_picks, which);
                p = 1;
            }
        }
    }
    post_modal_text(t.counts, which, n, p);
    // The counts are at least 1 here, and later steps take them from the object, not from the
    // atoms. On failure the slot holds null, the state the destructor expects of a missing part.
    slot = modal_obj_new(n, p);
    if (!slot) {
        post_modal_text(t.failure, which);
        return false;
    }
    return true;
}

// Overload for a point mass, which has no head in the creation list. Its mass comes later, from
// the interactor atoms through m_nteract_strikr.
template <class C, class O1, class O2, class I>
bool interaction_object<C, O1, O2, I>::create_object(inertial_obj*& slot, int, const creation_atoms&) {
    slot = inertial_obj_new();
    if (!slot) {
        post("%s: !!! Creation of new inertial_obj failed!", desc().name);
        return false;
    }
    return true;
}

template <class C, class O1, class O2, class I>
bool interaction_object<C, O1, O2, I>::create_object(waveguide_obj*& slot, int, const creation_atoms&) {
    // Only the sample rate is needed now; length, tension, mass and contact position follow in the
    // string_block step.
    slot = waveguide_obj_new(sample_rate);
    if (!slot) {
        post("%s: !!! Creation of new waveguide_obj failed!", desc().name);
        return false;
    }
    return true;
}

template <class C, class O1, class O2, class I>
bool interaction_object<C, O1, O2, I>::choose_readouts(modal_pickup_signal*& table, int which,
                                                       const creation_atoms& atoms) {
    // Taken from the finished object, so this step must come after the one that creates it. The
    // table belongs to the instance, and the destructor releases it.
    const int p = n_picks(which);
    table = static_cast<modal_pickup_signal*>(std::calloc(static_cast<std::size_t>(p), sizeof(modal_pickup_signal)));
    if (!table) {
        post(which == 1 ? desc().table1_failure : desc().table2_failure, desc().name);
        return false;
    }
    // Skips the mode and pickup counts to reach the first readout flag.
    const std::int64_t flags = block_position(which == 1 ? arg_block::head1 : arg_block::head2) + 2;
    for (int j = 0; j < p; ++j) {
        // Only a flag equal to 1 selects velocity; 0, other numbers, symbols and absent atoms all
        // select displacement. With 3 pickups and a list that ends after a single flag of 1,
        // pickup 0 reads velocity and pickups 1 and 2 displacement.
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
bool interaction_object<C, O1, O2, I>::choose_readouts(string_pickup_signal& readout, int,
                                                       const creation_atoms& atoms) {
    // The flag is the last of the string block's five atoms. A string has a single pickup, so one
    // function pointer replaces the table and nothing here can fail.
    if (atoms.velocity_flag(block_position(arg_block::string) + 4)) {
        readout = &waveguide_obj_velocity;
        post("%s: Pickup of object2 reads velocity information.", desc().name);
    } else {
        readout = &waveguide_obj_displacement;
        post("%s: Pickup of object2 reads displacement information.", desc().name);
    }
    return true;
}

// A point mass has no outlet to read out to.
template <class C, class O1, class O2, class I>
bool interaction_object<C, O1, O2, I>::choose_readouts(no_readouts&, int, const creation_atoms&) {
    return true;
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
    // The order of this table fixes the inlet numbers that untagged_inlet refers to and that
    // m_signal indexes. The outlet counts come from the objects, so both must have been created
    // first.
    for (const inlet_spec& in : desc().inlets) AddInlet(xlet_of(in.kind), 1, in.assist);
    AddOutlet(xlet_sig, outlet_count(state_.object1), desc().outlet1_assist);
    AddOutlet(xlet_sig, outlet_count(state_.object2), desc().outlet2_assist);
}

template <class C, class O1, class O2, class I>
void interaction_object<C, O1, O2, I>::apply_interactor_atoms(frictionor& f, const creation_atoms& a) {
    // The positions are absolute, so the interactor block has to be first in the layout. Missing
    // atoms read as 0, whereas the message form refuses a list shorter than nine.
    frictionor_set(&f, a.number(0), a.number(1), a.number(2), a.number(3), a.number(4), a.number(5), a.number(6),
                   a.number(7), a.number(8));
}

template <class C, class O1, class O2, class I>
void interaction_object<C, O1, O2, I>::apply_interactor_atoms(impactor&, const creation_atoms& a) {
    // The type of object1 decides how many atoms count: a point mass reads four, the last two
    // going into its mass, and a modal striker reads three.
    apply_impact_atoms(state_.object1, a);
}

template <class C, class O1, class O2, class I>
void interaction_object<C, O1, O2, I>::apply_interactor_atoms(linpactor&, const creation_atoms& a) {
    apply_impact_atoms(state_.object1, a);
}

template <class C, class O1, class O2, class I>
void interaction_object<C, O1, O2, I>::apply_impact_atoms(inertial_obj*, const creation_atoms& a) {
    m_nteract_strikr(a.number(0), a.number(1), a.number(2), a.number(3));
}

template <class C, class O1, class O2, class I>
void interaction_object<C, O1, O2, I>::apply_impact_atoms(modal_obj*, const creation_atoms& a) {
    m_nteract(a.number(0), a.number(1), a.number(2));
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
void interaction_object<C, O1, O2, I>::apply_modal_body(int which, modal_obj* m, const creation_atoms& atoms) {
    const int n = m->n_modes;
    const int p = m->n_picks;
    const std::int64_t body = block_position(which == 1 ? arg_block::body1 : arg_block::body2);
    // With body at 16, 2 modes and 1 pickup, the frequencies start at 19, the decays at 21 and the
    // weights at 23, and the block ends before 26.
    const std::int64_t freqs = body + 3;
    const std::int64_t decays = freqs + n;
    const std::int64_t weights = decays + n;
    // The creation list goes through the same handlers as messages. The length passed is
    // everything up to the end of the whole list, later blocks included, so a list is refused only
    // when the atoms run out altogether, and the handler then stores none of it.
    m_mode_freqs(which, list_selector(which == 1 ? handler::mode_freqs1 : handler::mode_freqs2), atoms.remaining(freqs),
                 atoms.from(freqs));
    m_mode_ts(which, list_selector(which == 1 ? handler::mode_ts1 : handler::mode_ts2), atoms.remaining(decays),
              atoms.from(decays));
    const char* contribs = list_selector(which == 1 ? handler::mode_contribs1 : handler::mode_contribs2);
    for (int k = 0; k < p; ++k) {
        // Each row is one index plus n weights long. The row's first atom, not k, says which
        // pickup the weights belong to.
        const std::int64_t block = add_saturating(weights, static_cast<std::int64_t>(k) * (n + 1));
        m_mode_contribs(which, contribs, atoms.remaining(block), atoms.from(block));
    }
    for (int i = 0; i < n; ++i) modal_obj_set_state(m, i, 0.0, 0.0, 0.0);
    // Lists and base factors are all stored before the coefficients are computed from them. The
    // interactor comes last because it works from the response matrices of both objects.
    modal_obj_set_base(m, atoms.number(body), atoms.number(body + 1), atoms.number(body + 2));
    modal_obj_update_coeffs(m, sample_rate);
    update_interactor();
}

template <class C, class O1, class O2, class I>
void interaction_object<C, O1, O2, I>::apply_string_block(waveguide_obj* wg, const creation_atoms& atoms) {
    const std::int64_t s = block_position(arg_block::string);
    // The values are not applied in list order: the contact position is the block's first atom but
    // is set last. Each of the three setters before it also refreshes the string's and the
    // contact's coefficients.
    m_str_length2(atoms.number(s + 1));
    m_str_tension2(atoms.number(s + 2));
    m_str_mass2(atoms.number(s + 3));
    m_contact_pos2(atoms.number(s));
    waveguide_obj_set_state(wg, 0.0, 0.0, 0.0, 0.0, 0.0);
}

// --- Message handlers --------------------------------------------------------------------------

template <class C, class O1, class O2, class I>
void interaction_object<C, O1, O2, I>::update_interactor() {
    // The contact's coefficients depend on both objects, so this has to follow any change to the
    // coefficients of either, and after the object's own refresh, or it would work from stale
    // matrices.
    const matrix* a = response_matrix(state_.object1);
    const matrix* b = response_matrix(state_.object2);
    update_coeffs(state_.interactor, a, b, sample_rate);
}

template <class C, class O1, class O2, class I>
void interaction_object<C, O1, O2, I>::m_place(float velocity) {
    // The object is placed relative to where object2 is now, not to a fixed origin: with object2
    // at 0.002 and a contact offset of 0.001, object1 starts at 0.003.
    const double at = displacement(state_.object2) + static_cast<double>(state_.contact_offset);
    place(state_.object1, at, static_cast<double>(velocity));
}

template <class C, class O1, class O2, class I>
void interaction_object<C, O1, O2, I>::m_nteract(float a, float b, float c) {
    set_law(state_.interactor, a, b, c);
    // The refresh is skipped for a law whose coefficients do not depend on the numbers just set;
    // the objects themselves have not changed.
    if (coeffs_follow_law(state_.interactor)) update_interactor();
}

template <class C, class O1, class O2, class I>
void interaction_object<C, O1, O2, I>::m_nteract_strikr(float a, float b, float c, float d) {
    inertial_obj* striker = as_point_mass(state_.object1);
    if (!striker) return;
    // The mass is derived from c and d before the law is stored, so c is passed in rather than
    // read back. Since the striker's own coefficients change, the interactor is refreshed whatever
    // the law.
    inertial_obj_set_mass(striker, striker_mass(state_.interactor, c, d));
    inertial_obj_update_coeffs(striker, sample_rate);
    set_law(state_.interactor, a, b, c);
    update_interactor();
}

template <class C, class O1, class O2, class I>
void interaction_object<C, O1, O2, I>::m_nteract_pressr(const char* selector, int argc, const t_atom* argv) {
    // The length is checked before any atom is read, so a short list changes nothing. Atoms after
    // the ninth are ignored.
    if (refuse_short_list(selector, argc, 9)) return;
    frictionor_set(&state_.interactor, atom_number(argv[0]), atom_number(argv[1]), atom_number(argv[2]),
                   atom_number(argv[3]), atom_number(argv[4]), atom_number(argv[5]), atom_number(argv[6]),
                   atom_number(argv[7]), atom_number(argv[8]));
    update_interactor();
}

// Returns true when the list must be dropped, after posting why. Only too few atoms count as a
// mismatch: for 5 needed, 4 are refused and 6 accepted. The 64-bit parameters leave room for a
// mode count plus one.
template <class C, class O1, class O2, class I>
bool interaction_object<C, O1, O2, I>::refuse_short_list(const char* selector, std::int64_t argc, std::int64_t needed) {
    if (argc >= needed) return false;
    post("%s %s - number of arguments doesn't match", thisName(), selector);
    return true;
}

template <class C, class O1, class O2, class I>
void interaction_object<C, O1, O2, I>::m_actmodes(int which, int n) {
    if (modal_obj* m = modal(which)) modal_obj_set_active_modes(m, n);
}

template <class C, class O1, class O2, class I>
void interaction_object<C, O1, O2, I>::m_base(int which, float freq_factor, float decay_factor, float gain_factor) {
    modal_obj* m = modal(which);
    if (!m) return;
    // The order matters: the modes' coefficients follow from the base factors, and the contact's
    // coefficients from the modes.
    modal_obj_set_base(m, freq_factor, decay_factor, gain_factor);
    modal_obj_update_coeffs(m, sample_rate);
    update_interactor();
}

template <class C, class O1, class O2, class I>
void interaction_object<C, O1, O2, I>::store_mode_list(int which, const char* selector, int argc, const t_atom* argv,
                                                       void (*set)(modal_obj*, int, float)) {
    modal_obj* m = modal(which);
    // The whole list is checked before the first store, so a refused list leaves no half-updated
    // set of modes. This method makes no call to modal_obj_update_coeffs; at creation
    // apply_modal_body makes one after all its lists are stored.
    if (!m || refuse_short_list(selector, argc, m->n_modes)) return;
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
void interaction_object<C, O1, O2, I>::m_mode_contribs(int which, const char* selector, int argc, const t_atom* argv) {
    modal_obj* m = modal(which);
    // One atom names the pickup and one weight per mode follows, so 3 modes need 4 atoms: "1 0.5
    // 0.2 0.1" sets the three weights of pickup 1. The count is widened first so that adding one
    // cannot overflow.
    if (!m || refuse_short_list(selector, argc, static_cast<std::int64_t>(m->n_modes) + 1)) return;
    const int pick = atom_count(argv[0]);
    for (int i = 0; i < m->n_modes; ++i) modal_obj_set_weight(m, i, pick, atom_number(argv[i + 1]));
}

template <class C, class O1, class O2, class I>
void interaction_object<C, O1, O2, I>::m_contact_pos2(float pos) {
    if (waveguide_obj* wg = string_object()) waveguide_obj_set_contact_pos(wg, pos);
}

// Shared path of the length, tension and mass messages: store the value, recompute the string,
// then the contact that depends on it. In a class without a string it does nothing.
template <class C, class O1, class O2, class I>
void interaction_object<C, O1, O2, I>::retune_string(void (*set)(waveguide_obj*, float), float value) {
    waveguide_obj* wg = string_object();
    if (!wg) return;
    set(wg, value);
    waveguide_obj_update_coeffs(wg);
    update_interactor();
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
    const int written1 = std::min(outlet_count(s.object1), outlets);
    // Object1 takes its outlets first and object2 gets what is left. With 3 and 4 pickups but only
    // 5 outlets built, written1 is 3 and written2 is 2.
    const int written2 = std::min(outlet_count(s.object2), outlets - written1);
    for (int i = 0; i < n; ++i) {
        // The three inputs of sample i are taken before any outlet of sample i is written:
        // hosts may hand an input and an output the same storage.
        C::sample(s, external_force(force1[i]), external_force(force2[i]), static_cast<double>(offset[i]));
        write_readouts(s.pickup_signal1, s.object1, written1, out, i);
        // The vectors of object2 start right after those written for object1.
        write_readouts(s.pickup_signal2, s.object2, written2, out + written1, i);
    }
    // Checking once per block keeps the test out of the sample loop; a value that goes bad
    // mid-block is caught before the block is handed on.
    recover(n, out, written1 + written2);
}

template <class C, class O1, class O2, class I>
void interaction_object<C, O1, O2, I>::recover(int n, t_sample* const* out, int written) {
    state_type& s = state_;
    // The outputs are tested as well as the states. Any failure clears both objects and the
    // contact and silences the whole block, including samples that were still finite.
    if (state_finite(s.object1) && state_finite(s.object2) && state_finite(s.interactor) &&
        vectors_finite(out, written, n))
        return;
    // The two objects and the contact are one system: a part left moving would drive the
    // others straight back to where they were.
    clear_state(s.object1);
    clear_state(s.object2);
    clear_state(s.interactor);
    silence_vectors(out, written, n);
}

}  // namespace korvel::solid

// hit_mass_strand~ (alias hit_strand~): a point-mass hammer striking a waveguide string.
#include "interaction_frame.h"

namespace {

using korvel::solid::arg_block;
using korvel::solid::build_step;
using korvel::solid::handler;
using korvel::solid::port_kind;

const char* const description_lines[] = {
    "   %s: Nonlinear impact between an 'inertial' hammer and a 'waveguide' resonator.",
};

// With 4 interactor atoms (k, alpha, lambda, mass) the string block starts at atom 4, counted from
// 0. The point mass has no block of its own.
constexpr arg_block layout[] = {arg_block::interactor, arg_block::string};

// The readout flag is read only after the string block has been applied.
constexpr build_step construction[] = {
    build_step::object1,      build_step::object2,      build_step::ports,  build_step::interactor,
    build_step::striker_rest, build_step::string_block, build_step::table2,
};

constexpr korvel::solid::inlet_spec contact_inlets[] = {
    {port_kind::signal, "signal: external force on striker"},
    {port_kind::signal, "signal: external force on string"},
    {port_kind::signal, "signal: additional offset between objects"},
    {port_kind::number, "float: initial striker velocity"},
    {port_kind::list, "list[3,1]: interactor properties, striker mass"},
};

// Then the objects' inlets, declared in this order.
constexpr auto inlets = korvel::solid::join_rows(contact_inlets, korvel::solid::string_inlets);

// The striker's mass travels with the law's numbers to inlet 4: from 1000 1.5 0.2 0.01, the
// impactor overload of striker_mass picks the fourth value, 0.01.
constexpr korvel::solid::selector_spec contact_selectors[] = {
    {"strike", handler::place, 3},
    {"nteract_strikr", handler::nteract_strikr, 4},
};

// Then the resonators' messages, bound in this order.
constexpr auto selectors = korvel::solid::join_rows(contact_selectors, korvel::solid::string_selectors<5>);

}  // namespace

// With inertial_obj as object1 there are no readouts and no outlets for the striker, so the
// string's is the one signal outlet. as_modal gives null for both objects, so modal handlers have
// nothing to act on.
class hit_mass_strand final
    : public korvel::solid::interaction_object<hit_mass_strand, inertial_obj, waveguide_obj, impactor> {
public:
    using interaction_object::interaction_object;

    // The null texts belong to what a point mass lacks, an outlet and a pickup table;
    // interactor_atoms has to agree with the four numbers of the law message.
    static constexpr korvel::solid::class_description description{
        .name = "hit_mass_strand~",
        .id_name = "hit_mass_strand",
        .names = "hit_mass_strand~ hit_strand~",
        .description_lines = description_lines,
        .interactor_atoms = 4,
        .layout = layout,
        .construction = construction,
        .inlets = inlets,
        .outlet1_assist = nullptr,
        .outlet2_assist = "signal: string output",
        .selectors = selectors,
        .modal = {},
        .table1_failure = nullptr,
        .table2_failure = nullptr,
        .interactor_arguments = korvel::solid::impact_striker_arguments,
    };

    // Audio thread; no allocation.
    static void sample(state_type& s, double in0, double in1, double in2) {
        // in0 is scaled by the striker's mass before the contact force is added, while in1 reaches
        // the string unscaled: with mass 0.5, an in0 of 4 adds a force of 2.
        korvel::solid::point_mass_striker_sample(s, description.name, in0, in1, in2);
    }
};

// Both entries make the same registration, so a change to the class set-up belongs in
// register_class and not in one of them.
KORVEL_PLUGIN_EXPORT void hit_mass_strand_tilde_setup() { hit_mass_strand::register_class(); }

KORVEL_PLUGIN_MAIN() {
    hit_mass_strand::register_class();
    return 0;
}

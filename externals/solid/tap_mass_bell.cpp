// tap_mass_bell~ (alias tap_bell~): a point-mass hammer tapping a modal resonator, linear contact.
#include "interaction_frame.h"

namespace {

using korvel::solid::arg_block;
using korvel::solid::build_step;
using korvel::solid::handler;
using korvel::solid::modal_inlet_names;
using korvel::solid::port_kind;

// The line is a format whose %s takes a class name, so the text itself never spells one out.
const char* const description_lines[] = {
    "   %s: Linear impact between an 'intertial' hammer and a 'modal' resonator.",
};

// Positions follow from the counts in head2. With N = 2 modes and P = 1 pickup, the interactor
// takes atoms 0 to 2, head2 the 3 atoms from 3 to 5 and body2 the 10 atoms from 6 to 15.
constexpr arg_block layout[] = {arg_block::interactor, arg_block::head2, arg_block::body2};

// There is no table1 or body1 step because the hammer is a point mass without modes or pickups,
// which is also why the matching texts in the description are null.
constexpr build_step construction[] = {
    build_step::object1,      build_step::object2, build_step::ports, build_step::interactor,
    build_step::striker_rest, build_step::table2,  build_step::body2,
};

// These rows fill inlets 0 to 4, so the resonator's lists start at inlet 5. Adding or removing a
// row here must be matched by the 5 in modal_selectors and by the inlet numbers in
// contact_selectors.
constexpr korvel::solid::inlet_spec contact_inlets[] = {
    {port_kind::signal, "signal: external force on striker"},
    {port_kind::signal, "signal: external force on struck object"},
    {port_kind::signal, "signal: additional offset between objects"},
    {port_kind::number, "float: initial striker velocity"},
    {port_kind::list, "list[2,1]: interactor properties, striker mass"},
};

// Then the objects' inlets, declared in this order.
constexpr auto inlets = korvel::solid::join_rows(contact_inlets, korvel::solid::modal_inlets<modal_inlet_names::only>);

// Inlet 3 is the number inlet for the velocity and inlet 4 the list inlet for k, r and mass;
// untagged messages there reach the same handlers as the selectors.
constexpr korvel::solid::selector_spec contact_selectors[] = {
    {"strike", handler::place, 3},
    {"nteract_strikr", handler::nteract_strikr, 4},
};

// Then the resonators' messages, bound in this order.
constexpr auto selectors = korvel::solid::join_rows(contact_selectors, korvel::solid::modal_selectors<2, 5>);

}  // namespace

class tap_mass_bell final
    : public korvel::solid::interaction_object<tap_mass_bell, inertial_obj, modal_obj, linpactor> {
public:
    using interaction_object::interaction_object;

    // interactor_atoms must equal the rows of linear_striker_arguments: k, r and mass make 3. The
    // modal texts carry "object2" in the words themselves, so numbered is false.
    static constexpr korvel::solid::class_description description{
        .name = "tap_mass_bell~",
        .id_name = "tap_mass_bell",
        .names = "tap_mass_bell~ tap_bell~",
        .description_lines = description_lines,
        .interactor_atoms = 3,
        .layout = layout,
        .construction = construction,
        .inlets = inlets,
        .outlet1_assist = nullptr,
        .outlet2_assist = "signal: struck object output",
        .selectors = selectors,
        .modal = {"%s: !!! n_modes of object2 <= 0 ?!! Forcing to 1.",
                  "%s: !!! n_picks of object2 <= 0 ?!! Forcing to 1.", "%s: object2: n_modes = %d, n_picks = %d.",
                  "%s: !!! Creation of new modal_obj failed!", false},
        .table1_failure = nullptr,
        .table2_failure = "%s: Something wrong with pointer to pickup_signal functions of modal_obj.",
        .interactor_arguments = korvel::solid::linear_striker_arguments,
    };

    // Audio thread; no allocation.
    static void sample(state_type& s, double in0, double in1, double in2) {
        korvel::solid::point_mass_striker_sample(s, description.name, in0, in1, in2);
    }
};

KORVEL_PLUGIN_EXPORT void tap_mass_bell_tilde_setup() { tap_mass_bell::register_class(); }

KORVEL_PLUGIN_MAIN() {
    tap_mass_bell::register_class();
    return 0;
}

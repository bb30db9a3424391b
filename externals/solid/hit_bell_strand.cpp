// hit_bell_strand~: a modal striker hitting a waveguide string through a nonlinear impact.
#include "modal_contact_steps.h"

namespace {

using korvel::solid::arg_block;
using korvel::solid::build_step;
using korvel::solid::handler;
using korvel::solid::modal_inlet_names;
using korvel::solid::port_kind;

const char* const description_lines[] = {
    "   %s: Nonlinear impact between a 'modal' and a 'waveguide' resonator.",
};

// Blocks appear here in the order of the creation atoms, not of construction. The interactor takes
// 3 atoms, so head1 starts at atom 3, counted from 0.
constexpr arg_block layout[] = {arg_block::interactor, arg_block::head1, arg_block::body1, arg_block::string};

// object1 must exist before the ports step, because its outlet count is read from its n_picks: 3
// pickups plus the string's one readout give 4 signal outlets.
constexpr build_step construction[] = {
    build_step::object1, build_step::table1,     build_step::object2, build_step::table2,
    build_step::ports,   build_step::interactor, build_step::body1,   build_step::string_block,
};

// Rows are inlets counted from 0. These 5 put the modal inlets at 5 and the string's at 9, so a
// row added here shifts the numbers given to modal_selectors and string_selectors too.
constexpr korvel::solid::inlet_spec contact_inlets[] = {
    {port_kind::signal, "signal: external force on striker"},
    {port_kind::signal, "signal: external force on string"},
    {port_kind::signal, "signal: additional offset between objects"},
    {port_kind::number, "float: initial striker velocity"},
    {port_kind::list, "list[3]: interactor properties"},
};

// Then the objects' inlets, declared in this order.
constexpr auto inlets = korvel::solid::join_rows(
    contact_inlets, korvel::solid::modal_inlets<modal_inlet_names::beside_string>, korvel::solid::string_inlets);

// The third field is the inlet and must match the row in contact_inlets: the velocity at 3, the
// law's list at 4.
constexpr korvel::solid::selector_spec contact_selectors[] = {
    {"strike", handler::place, 3},
    {"nteract", handler::nteract, 4},
};

// Then the resonators' messages, bound in this order.
constexpr auto selectors = korvel::solid::join_rows(contact_selectors, korvel::solid::modal_selectors<1, 5>,
                                                    korvel::solid::string_selectors<9>);

}  // namespace

// The type arguments select the overloads of the frame: modal_obj brings a heap table of pickup
// readouts, waveguide_obj a single function. A striker beyond a bound has mode 0 stopped there,
// while its other modes ring on.
class hit_bell_strand final
    : public korvel::solid::interaction_object<hit_bell_strand, modal_obj, waveguide_obj, impactor> {
public:
    using interaction_object::interaction_object;

    // The modal texts spell out object1 and have no placeholder for an object number, so their
    // arguments are the class name and, in the third, the two counts.
    static constexpr korvel::solid::class_description description{
        .name = "hit_bell_strand~",
        .id_name = "hit_bell_strand",
        .names = "hit_bell_strand~",
        .description_lines = description_lines,
        .interactor_atoms = 3,
        .layout = layout,
        .construction = construction,
        .inlets = inlets,
        .outlet1_assist = "signal: striker output",
        .outlet2_assist = "signal: string output",
        .selectors = selectors,
        .modal = {"%s: !!! n_modes of object1 <= 0 ?!! Forcing to 1.",
                  "%s: !!! n_picks of object1 <= 0 ?!! Forcing to 1.", "%s: object1: n_modes = %d, n_picks = %d.",
                  "%s: !!! Creation of new modal_obj failed!", false},
        .table1_failure = "%s: !!! Something wrong with pointer to pickup_signal functions of modal_obj!",
        .table2_failure = nullptr,
        .interactor_arguments = korvel::solid::impact_arguments,
    };

    // Audio thread; no allocation.
    static void sample(state_type& s, double in0, double in1, double in2) {
        korvel::solid::modal_striker_sample(s, description.name, in0, in1, in2);
    }
};

KORVEL_PLUGIN_EXPORT void hit_bell_strand_tilde_setup() { hit_bell_strand::register_class(); }

KORVEL_PLUGIN_MAIN() {
    hit_bell_strand::register_class();
    return 0;
}

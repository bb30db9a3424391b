// rub_bell_bell~: one modal resonator rubbing another through elasto-plastic friction.
#include "modal_contact_steps.h"

namespace {

using korvel::solid::arg_block;
using korvel::solid::build_step;
using korvel::solid::handler;
using korvel::solid::modal_inlet_names;
using korvel::solid::port_kind;

const char* const description_lines[] = {
    "   %s: Friction between 2 'modal' resonators.",
};

// The order of the creation list: nine friction numbers, both heads, then both bodies. The heads
// come first because their counts set the sizes of the bodies. With 1 mode and 1 pickup per object
// the list is 9 + 3 + 3 + 7 + 7 = 29 atoms.
constexpr arg_block layout[] = {arg_block::interactor, arg_block::head1, arg_block::head2, arg_block::body1,
                                arg_block::body2};

// Each object comes before its pickup table, and both before the ports, whose outlet counts they
// supply. The friction numbers are set before the bodies, since each body step ends by refreshing
// the contact's coefficients.
constexpr build_step construction[] = {
    build_step::object1,    build_step::table1,         build_step::object2, build_step::table2, build_step::ports,
    build_step::interactor, build_step::friction_state, build_step::body1,   build_step::body2,
};

// A row's position is its inlet number. The frame's signal loop reads the first three as signals,
// so the offset row has to stay although friction ignores it. These five rows make 5 the number of
// the next inlet.
constexpr korvel::solid::inlet_spec contact_inlets[] = {
    {port_kind::signal, "signal: external rubbing force"},
    {port_kind::signal, "signal: external force on rubbed object"},
    {port_kind::signal, "signal: additional offset between objects"},
    {port_kind::number, "float: initial rubber velocity"},
    {port_kind::list, "list[9]: interactor properties"},
};

// Then the objects' inlets, declared in this order.
constexpr auto inlets =
    korvel::solid::join_rows(contact_inlets, korvel::solid::modal_inlets<modal_inlet_names::object1>,
                             korvel::solid::modal_inlets<modal_inlet_names::object2>);

// The last field is the inlet that accepts the same data without a selector, and it must match the
// rows above: 3 is the number inlet, 4 the list inlet.
constexpr korvel::solid::selector_spec contact_selectors[] = {
    {"start_rubbing", handler::place, 3},
    {"nteract_pressr", handler::nteract_pressr, 4},
};

// Then the resonators' messages, bound in this order.
constexpr auto selectors = korvel::solid::join_rows(contact_selectors, korvel::solid::modal_selectors<1, 5>,
                                                    korvel::solid::modal_selectors<2, 9>);

}  // namespace

// Passing the class itself as the first argument lets the frame call sample directly, without a
// virtual call per sample.
class rub_bell_bell final : public korvel::solid::interaction_object<rub_bell_bell, modal_obj, modal_obj, frictionor> {
public:
    using interaction_object::interaction_object;

    // The closing true in modal says that its texts carry an object number after the name.
    static constexpr korvel::solid::class_description description{
        .name = "rub_bell_bell~",
        .id_name = "rub_bell_bell",
        .names = "rub_bell_bell~",
        .description_lines = description_lines,
        .interactor_atoms = 9,
        .layout = layout,
        .construction = construction,
        .inlets = inlets,
        .outlet1_assist = "signal: rubber output",
        .outlet2_assist = "signal: rubbed object output",
        .selectors = selectors,
        .modal = {"%s: !!! n_modes of object%d <= 0 ?!! is set to 1.",
                  "%s: !!! n_picks of object%d <= 0 ?!! is set to 1.", "%s: object%d: n_modes = %d, n_picks = %d.",
                  "%s: !!! Creation of new object%d failed!", true},
        .table1_failure = "%s: !!! Something wrong with pointer to pickup_signal functions of object1!",
        .table2_failure = "%s: !!! Something wrong with pointer to pickup_signal functions of object2!",
        .interactor_arguments = korvel::solid::friction_arguments,
    };

    // Audio thread; no allocation.
    static void sample(state_type& s, double in0, double in1, double /*offset*/) {
        // Friction works from the two velocities, so the offset is dropped here.
        korvel::solid::modal_friction_sample(s, in0, in1);
    }
};

KORVEL_PLUGIN_EXPORT void rub_bell_bell_tilde_setup() { rub_bell_bell::register_class(); }

KORVEL_PLUGIN_MAIN() {
    rub_bell_bell::register_class();
    return 0;
}

// Description of one solid-interaction class: the data in which the eight contact objects differ.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>

#include "host/object.h"

namespace korvel::solid {

// Where the blocks of creation atoms stand, in list order. Sizes follow from the counts that the
// heads settle: a head holds 2 + P atoms, a body 3 + 2N + P(N + 1), a string block 5.
enum class arg_block : std::uint8_t { interactor, head1, head2, body1, body2, string };

// The construction steps between the banner and the completion line, in the class's own order.
enum class build_step : std::uint8_t {
    object1,         // the striker, bow or rubber (modal resonator or point mass)
    table1,          // object1's pickup readouts from its flags
    object2,         // the excited object (modal resonator or string)
    table2,          // object2's pickup readouts (a string: its one readout)
    ports,           // the inlets, then the outlets
    interactor,      // the interactor's parameters (and a striker's mass) from the leading atoms
    friction_state,  // bristle deflection and rate := 0, with the state post
    striker_rest,    // the point mass's displacement, velocity and force := 0
    body1,           // object1's modal body
    body2,           // object2's modal body
    string_block,    // the string's length, tension, mass, then contact position, then rest
};

// Every message handler of the family; a class binds the ones its selector table names.
enum class handler : std::uint8_t {
    place,           // "strike", "start_bowing", "start_rubbing": object1 against object2
    nteract,         // the interactor's own parameters
    nteract_strikr,  // the interactor's parameters and the point mass's mass
    nteract_pressr,  // the nine friction properties (variable list)
    actmodes1,
    actmodes2,
    base1,
    base2,
    mode_freqs1,
    mode_freqs2,
    mode_ts1,
    mode_ts2,
    mode_contribs1,
    mode_contribs2,
    contact_pos2,
    str_length2,
    str_tension2,
    str_mass2,
};

// A selector bound on inlet 0 and, where untagged_inlet >= 0, the untagged message of that inlet.
struct selector_spec {
    const char* selector;
    handler call;
    int untagged_inlet;
};

// The messages of a modal resonator (object 1 or 2) whose four list inlets start at FirstInlet,
// the same rows in every class that holds one.
template <int Which, int FirstInlet>
inline constexpr selector_spec modal_selectors[] = {
    {Which == 1 ? "actmodes1" : "actmodes2", Which == 1 ? handler::actmodes1 : handler::actmodes2, -1},
    {Which == 1 ? "base1" : "base2", Which == 1 ? handler::base1 : handler::base2, FirstInlet},
    {Which == 1 ? "mode_freqs1" : "mode_freqs2", Which == 1 ? handler::mode_freqs1 : handler::mode_freqs2,
     FirstInlet + 1},
    {Which == 1 ? "mode_ts1" : "mode_ts2", Which == 1 ? handler::mode_ts1 : handler::mode_ts2, FirstInlet + 2},
    {Which == 1 ? "mode_contribs1" : "mode_contribs2", Which == 1 ? handler::mode_contribs1 : handler::mode_contribs2,
     FirstInlet + 3},
};

// The messages of a string object2 whose four number inlets start at FirstInlet.
template <int FirstInlet>
inline constexpr selector_spec string_selectors[] = {
    {"contact_pos2", handler::contact_pos2, FirstInlet},
    {"str_length2", handler::str_length2, FirstInlet + 1},
    {"str_tension2", handler::str_tension2, FirstInlet + 2},
    {"str_mass2", handler::str_mass2, FirstInlet + 3},
};

// A class's selector or inlet table: its own rows (placement, interactor), then its objects'
// rows, in the order they are bound or declared.
template <class Row, std::size_t... N>
constexpr auto join_rows(const Row (&... parts)[N]) {
    std::array<Row, (N + ...)> all{};
    std::size_t k = 0;
    ((std::copy(std::begin(parts), std::end(parts), all.begin() + k), k += N), ...);
    return all;
}

enum class port_kind : std::uint8_t { signal, number, list };

struct inlet_spec {
    port_kind kind;
    const char* assist;
};

// How the inlet texts of a class name its modal resonator.
enum class modal_inlet_names : std::uint8_t {
    object1,        // beside a second resonator: "modal_obj1" in every text
    object2,        // beside a second resonator: "modal_obj2" in every text
    only,           // beside a point mass: "modal_obj" in every text
    beside_string,  // beside a string: "modal_obj" in the base factors only
};

inline constexpr inlet_spec modal_inlet_rows[][4] = {
    {
        {port_kind::list, "list[3]: modal_obj1 base factors"},
        {port_kind::list, "list[n_modes]: modal_obj1 modes frequencies"},
        {port_kind::list, "list[n_modes]: modal_obj1 modes decay times"},
        {port_kind::list, "list[1 + n_modes]: modal_obj1: pickup #, modes weight factors"},
    },
    {
        {port_kind::list, "list[3]: modal_obj2 base factors"},
        {port_kind::list, "list[n_modes]: modal_obj2 modes frequencies"},
        {port_kind::list, "list[n_modes]: modal_obj2 modes decay times"},
        {port_kind::list, "list[1 + n_modes]: modal_obj2: pickup #, modes weight factors"},
    },
    {
        {port_kind::list, "list[3]: modal_obj base factors"},
        {port_kind::list, "list[n_modes]: modal_obj modes frequencies"},
        {port_kind::list, "list[n_modes]: modal_obj modes decay times"},
        {port_kind::list, "list[1 + n_modes]: modal_obj: pickup #, modes weight factors"},
    },
    {
        {port_kind::list, "list[3]: modal_obj base factors"},
        {port_kind::list, "list[n_modes]: modes frequencies"},
        {port_kind::list, "list[n_modes]: modes decay times"},
        {port_kind::list, "list[1 + n_modes]: pickup #, modes weight factors"},
    },
};

// The four list inlets of a modal resonator, in the order its modal_selectors bind them: base
// factors, frequencies, decay times, weights.
template <modal_inlet_names Names>
inline constexpr const inlet_spec (&modal_inlets)[4] = modal_inlet_rows[static_cast<std::size_t>(Names)];

// The four number inlets of a string object2, in the order its string_selectors bind them.
inline constexpr inlet_spec string_inlets[] = {
    {port_kind::number, "float: contact position along the string"},
    {port_kind::number, "float: string length"},
    {port_kind::number, "float: string tension"},
    {port_kind::number, "float: string mass"},
};

// The texts of a modal resonator's creation. In the numbered form every text takes the object's
// number right after the class name ("object%d"); otherwise the number is part of the text.
struct modal_texts {
    const char* n_modes;
    const char* n_picks;
    const char* counts;
    const char* failure;
    bool numbered;
};

// The interactors' creation atoms, as the classes that lead with them describe them.
inline constexpr argument_description friction_arguments[] = {
    {"0", "bristle_stiffness", "number", "", "sigma0: stiffness of the contact's bristles",
     "0 or above; else 0, with a post"},
    {"1", "bristle_damping", "number", "", "sigma1: damping of the bristles", "0 or above; else 0, with a post"},
    {"2", "viscous_friction", "number", "", "sigma2: viscous friction coefficient", "0 or above; else 0, with a post"},
    {"3", "dynamic_friction", "number", "", "dynamic (Coulomb) friction coefficient",
     "0 or above; else 0, with a post"},
    {"4", "static_friction", "number", "", "static friction coefficient", "0 or above; else 0, with a post"},
    {"5", "break_away", "number", "", "the sticking range as a fraction of the Coulomb deflection",
     "0 or above; else 0, with a post"},
    {"6", "stribeck_velocity", "number", "m/s", "Stribeck velocity", "0 or above; else 0, with a post"},
    {"7", "normal_force", "number", "N", "the force pressing the objects together", "any; 0 or below: no contact"},
    {"8", "noise_coefficient", "number", "", "amplitude of the rubbing noise", "0 or above; else 0, with a post"},
};

inline constexpr argument_description impact_arguments[] = {
    {"0", "k", "number", "", "stiffness of the contact", "above 0; else 0, with a post"},
    {"1", "alpha", "number", "", "exponent of the contact law", "0 or above; else 0, with a post"},
    {"2", "lambda", "number", "", "dissipation of the contact", "0 or above; else 0, with a post"},
};

inline constexpr argument_description impact_striker_arguments[] = {
    impact_arguments[0],
    impact_arguments[1],
    impact_arguments[2],
    {"3", "mass", "number", "kg", "the striker's mass", "0.001 or above; else 0.001, with a post"},
};

inline constexpr argument_description linear_arguments[] = {
    {"0", "k", "number", "", "elasticity of the contact", "0 or above; else 0, with a post"},
    {"1", "r", "number", "", "damping of the contact", "0 or above; else 0, with a post"},
};

inline constexpr argument_description linear_striker_arguments[] = {
    linear_arguments[0],
    linear_arguments[1],
    {"2", "mass", "number", "kg", "the striker's mass", "0.001 or above; else 0.001, with a post"},
};

struct class_description {
    const char* name;     // primary class name, used in every post of the class's own code
    const char* id_name;  // the name without "~"
    const char* names;    // primary name and aliases, blank-separated
    std::span<const char* const> description_lines;
    int interactor_atoms;  // leading creation atoms read by the interactor step
    std::span<const arg_block> layout;
    std::span<const build_step> construction;
    std::span<const inlet_spec> inlets;
    const char* outlet1_assist;  // one outlet per pickup of a modal object1
    const char* outlet2_assist;  // one per pickup of a modal object2, or the string's one outlet
    std::span<const selector_spec> selectors;
    modal_texts modal;
    const char* table1_failure;
    const char* table2_failure;
    // The leading creation atoms, one row each: interactor_atoms rows.
    std::span<const argument_description> interactor_arguments;
};

}  // namespace korvel::solid

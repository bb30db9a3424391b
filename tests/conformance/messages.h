// Message tables built from what a class's registration records: every selector, every atom kind.
#pragma once

#include <string>
#include <vector>

#include "headless/headless.h"
#include "host/atom.h"
#include "traits.h"

namespace korvel::conformance {

enum class arg_kind { float_number, int_number, symbol };

// One bound selector (or untagged message) with its argument kinds, as described.
struct method_shape {
    int inlet = 0;
    std::string selector;
    std::vector<arg_kind> args;
    bool variable = false;  // a variable list: any count of any atoms
    // Atoms the method is tried with at most: its declared count, or a long list.
    int max_atoms() const { return variable ? 12 : static_cast<int>(args.size()); }
};

struct message {
    int inlet = 0;
    std::string selector;
    std::vector<t_atom> atoms;
};

// Atoms of one kind.
t_atom f_atom(double v);
t_atom i_atom(t_atom_long v);
t_atom s_atom(const char* name);

// Parses the argument words of a registration ("float", "int int", "list", "" ...).
method_shape shape_of(const method_description& m);
std::vector<method_shape> shapes_of(const korvel::class_description& d);

// Atoms a user would send: the class's own ordinary values where the table gives them, else
// 1.0 for every float, 0 for every int, and a list led by index 0.
std::vector<t_atom> ordinary_atoms(const method_shape& m, const class_traits& traits);

// Every method with 0 to max + 2 atoms: all atoms of one hostile value, and ordinary atoms
// with one position hostile. Quick level takes a subset of values and positions.
std::vector<message> message_table(const method_shape& m, const class_traits& traits, level lv);

// Hostile atoms: symbols, 0, -0, subnormals, the float range's ends, infinities, NaN, and
// integer indices -1, 0, small counts and the integer range's ends.
std::vector<t_atom> hostile_atoms(level lv);
// The same with the class's own counts and indices: each integer of its documented creation
// list, one below and one above (the last index and the count of what it counts).
std::vector<t_atom> hostile_atoms(level lv, const class_traits& traits);
// The same, but only the non-finite floats.
std::vector<t_atom> non_finite_atoms();

std::string describe(const message& msg);

}  // namespace korvel::conformance

// Message tables from the registration's selectors and argument kinds.
#include "messages.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>
#include <sstream>

#include "host/symbol.h"

namespace korvel::conformance {

namespace {

// The float case breaks out to the final return, which also gives the function a value on every
// path.
t_atom ordinary_atom(arg_kind k) {
    switch (k) {
    case arg_kind::int_number:
        return i_atom(0);
    case arg_kind::symbol:
        return s_atom("x");
    case arg_kind::float_number:
        break;
    }
    return f_atom(1.0);
}

}  // namespace

// Turns brackets and commas into spaces, then sorts each word by the first branch that matches.
// "int, [float]" gives an int and a float, so max_atoms() is 2; an empty string gives no
// arguments. Optional arguments count like required ones, and a word no branch knows is dropped
// without a message.
method_shape shape_of(const method_description& m) {
    method_shape shape;
    shape.inlet = m.inlet;
    shape.selector = m.selector;
    std::string words = m.arguments;
    for (char& c : words)
        if (c == ',' || c == '(' || c == ')' || c == '[' || c == ']') c = ' ';
    std::istringstream in(words);
    std::string w;
    while (in >> w) {
        if (w.find("float") != std::string::npos || w == "number") {
            shape.args.push_back(arg_kind::float_number);
        } else if (w.find("int") != std::string::npos || w == "long") {
            shape.args.push_back(arg_kind::int_number);
        } else if (w.find("sym") != std::string::npos) {
            shape.args.push_back(arg_kind::symbol);
        } else if (w.find("list") != std::string::npos || w.find("gimme") != std::string::npos ||
                   w.find("any") != std::string::npos || w.find("var") != std::string::npos || w == "atoms" ||
                   w == "...") {
            // One such word makes the whole shape variable: kinds already collected stay in args,
            // but max_atoms() then returns 12 whatever their number.
            shape.variable = true;
        }
    }
    return shape;
}

std::vector<method_shape> shapes_of(const korvel::class_description& d) {
    std::vector<method_shape> shapes;
    for (const method_description& m : d.methods) shapes.push_back(shape_of(m));
    return shapes;
}

// The table is searched by selector alone, so a selector bound at two inlets gets the same atoms
// at both, and the first matching entry wins. A method without arguments or an entry gives an
// empty list, which the recovery test uses to leave it out.
std::vector<t_atom> ordinary_atoms(const method_shape& m, const class_traits& traits) {
    for (const auto& [selector, atoms] : traits.ordinary)
        if (selector == m.selector) return korvel::parse_atoms(atoms);
    std::vector<t_atom> atoms;
    if (m.variable) {
        atoms.push_back(i_atom(0));
        for (int i = 1; i < 4; ++i) atoms.push_back(f_atom(1.0));
        return atoms;
    }
    for (arg_kind k : m.args) atoms.push_back(ordinary_atom(k));
    return atoms;
}

t_atom f_atom(double v) {
    t_atom a;
    atom_setfloat(&a, v);
    return a;
}

t_atom i_atom(t_atom_long v) {
    t_atom a;
    atom_setlong(&a, v);
    return a;
}

t_atom s_atom(const char* s) {
    t_atom a;
    atom_setsym(&a, gensym(s));
    return a;
}

// The quick list has 14 atoms and the full one 31. 1e-40 is subnormal in single precision but an
// ordinary number as a double, so it tests code that narrows to float.
std::vector<t_atom> hostile_atoms(level lv) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (lv == level::quick) {
        return {s_atom("foo"), f_atom(0.0), f_atom(-0.0),    f_atom(1e-40),   f_atom(FLT_MAX),
                f_atom(-inf),  f_atom(nan), f_atom(0.5),     i_atom(-1),      i_atom(0),
                i_atom(1),     i_atom(3),   i_atom(INT_MAX), i_atom(LONG_MIN)};
    }
    // The fuzz target picks from this list by a byte modulo its size, so adding, removing or
    // moving an entry changes what a saved input decodes to. 1e308 is finite as a double but lies
    // beyond FLT_MAX, and 2.9 shows whether a float used as an index is truncated or rounded.
    return {s_atom("foo"),
            s_atom("float"),
            f_atom(0.0),
            f_atom(-0.0),
            f_atom(1e-40),
            f_atom(-1e-45),
            f_atom(FLT_MAX),
            f_atom(-FLT_MAX),
            f_atom(1e308),
            f_atom(-1e308),
            f_atom(inf),
            f_atom(-inf),
            f_atom(nan),
            f_atom(-nan),
            f_atom(0.5),
            f_atom(-1.0),
            f_atom(2.9),
            f_atom(1e9),
            f_atom(-2147483648.0),
            i_atom(-1),
            i_atom(0),
            i_atom(1),
            i_atom(2),
            i_atom(3),
            i_atom(4),
            i_atom(64),
            i_atom(100000),
            i_atom(INT_MAX),
            i_atom(INT_MIN),
            i_atom(LONG_MAX),
            i_atom(LONG_MIN)};
}

std::vector<t_atom> hostile_atoms(level lv, const class_traits& traits) {
    std::vector<t_atom> atoms = hostile_atoms(lv);
    std::vector<t_atom_long> seen;
    // Only integer atoms are compared, so the float -1.0 does not keep the integer -1 out.
    for (const t_atom& a : atoms)
        if (a.a_type == A_LONG) seen.push_back(a.a_w.w_long);
    for (const t_atom& d : korvel::parse_atoms(traits.documented)) {
        if (d.a_type != A_LONG) continue;
        // A documented 8 adds 7, 8 and 9. At quick level a documented 2 adds only 2, since 1 and 3
        // are already listed; skipping repeats matters because each extra atom multiplies the
        // message table.
        for (t_atom_long v : {d.a_w.w_long - 1, d.a_w.w_long, d.a_w.w_long + 1}) {
            if (std::find(seen.begin(), seen.end(), v) != seen.end()) continue;
            seen.push_back(v);
            atoms.push_back(i_atom(v));
        }
    }
    return atoms;
}

std::vector<t_atom> non_finite_atoms() {
    const double inf = std::numeric_limits<double>::infinity();
    return {f_atom(std::numeric_limits<double>::quiet_NaN()), f_atom(inf), f_atom(-inf)};
}

// For a method with one float and 14 hostile atoms, quick level gives 57 messages: one empty, 14
// uniform and 14 positional with one atom, then 14 uniform each with two and three atoms.
std::vector<message> message_table(const method_shape& m, const class_traits& traits, level lv) {
    std::vector<message> table;
    const std::vector<t_atom> hostile = hostile_atoms(lv, traits);
    const std::vector<t_atom> ordinary = ordinary_atoms(m, traits);
    // Two atoms past the declared count show what a method does with arguments it never asked for.
    const int most = m.max_atoms() + 2;
    // Quick level: hostile values at every position only up to the declared count.
    const int positional_most = lv == level::quick ? m.max_atoms() : most;
    for (int count = 0; count <= most; ++count) {
        if (count == 0) {
            table.push_back({m.inlet, m.selector, {}});
            continue;
        }
        for (const t_atom& h : hostile)
            table.push_back({m.inlet, m.selector, std::vector<t_atom>(static_cast<std::size_t>(count), h)});
        // Skips just the positional part; the uniform messages of this count are already in the
        // table.
        if (count > positional_most) continue;
        std::vector<t_atom> base;
        for (int i = 0; i < count; ++i) {
            const std::size_t k = static_cast<std::size_t>(i);
            // Counts can run past the ordinary values: a variable list without a table entry has
            // four, while its messages reach 14 atoms, so the rest are filled with 1.0.
            base.push_back(k < ordinary.size() ? ordinary[k] : f_atom(1.0));
        }
        // Each message changes a single position of a fresh copy of base, so a finding points to
        // one argument and the others cannot mask it.
        for (int p = 0; p < count; ++p) {
            for (const t_atom& h : hostile) {
                message msg{m.inlet, m.selector, base};
                msg.atoms[static_cast<std::size_t>(p)] = h;
                table.push_back(std::move(msg));
            }
        }
    }
    return table;
}

// Gives one line such as "inlet 0: bang", with each atom following after a space.
std::string describe(const message& msg) {
    std::string text = "inlet " + std::to_string(msg.inlet) + ": " + msg.selector;
    for (const t_atom& a : msg.atoms) {
        text += ' ';
        text += korvel::format_atom(a);
    }
    return text;
}

}  // namespace korvel::conformance

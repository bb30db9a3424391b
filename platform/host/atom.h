// Host atoms: the typed values (integer, float, symbol) in which arguments arrive.
#pragma once

#include <limits>

#include "host/symbol.h"

// Type codes, shared with the classic class interface's argument declarations.
enum t_atomtype : short {
    A_NOTHING = 0,  // ends an argument declaration
    A_LONG = 1,     // integer
    A_FLOAT = 2,    // float
    A_SYM = 3,      // symbol
    A_OBJ = 4,
    A_DEFLONG = 5,   // optional integer, 0 when absent
    A_DEFFLOAT = 6,  // optional float, 0 when absent
    A_DEFSYM = 7,
    A_GIMME = 8,  // variable list: the receiver gets the count and the atoms
    A_CANT = 9,   // a method the host calls directly
};

using t_atom_long = long;

struct t_atom {
    short a_type;
    union {
        t_atom_long w_long;
        float w_float;
        t_symbol* w_sym;
    } a_w;
};

inline void atom_setlong(t_atom* a, t_atom_long v) {
    a->a_type = A_LONG;
    a->a_w.w_long = v;
}
inline void atom_setfloat(t_atom* a, double v) {
    a->a_type = A_FLOAT;
    a->a_w.w_float = static_cast<float>(v);
}
inline void atom_setsym(t_atom* a, t_symbol* s) {
    a->a_type = A_SYM;
    a->a_w.w_sym = s;
}

inline bool atom_isnumber(const t_atom* a) { return a->a_type == A_LONG || a->a_type == A_FLOAT; }

// A float atom truncated toward zero (saturating beyond the integer range, NaN as 0);
// anything but a number reads 0.
inline t_atom_long atom_getlong(const t_atom* a) {
    if (a->a_type == A_LONG) return a->a_w.w_long;
    if (a->a_type != A_FLOAT) return 0;
    const float f = a->a_w.w_float;
    constexpr float limit = 9.2233720368547758e18f;  // 2^63
    if (f != f) return 0;
    if (f >= limit) return std::numeric_limits<t_atom_long>::max();
    if (f <= -limit) return std::numeric_limits<t_atom_long>::min();
    return static_cast<t_atom_long>(f);
}

// An integer atom converted; anything but a number reads 0.
inline float atom_getfloat(const t_atom* a) {
    if (a->a_type == A_FLOAT) return a->a_w.w_float;
    if (a->a_type == A_LONG) return static_cast<float>(a->a_w.w_long);
    return 0.0f;
}

// The symbol of a symbol atom, else nullptr.
inline t_symbol* atom_getsym(const t_atom* a) { return a->a_type == A_SYM ? a->a_w.w_sym : nullptr; }

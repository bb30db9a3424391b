// Reading the atoms of creation lists and messages as numbers, counts and readout flags.
#include "solid_atoms.h"

#include "core/saturating.h"

namespace korvel::solid {

float atom_number(const t_atom& atom) {
    if (atom.a_type == A_FLOAT) return atom.a_w.w_float;
    if (atom.a_type == A_LONG) return static_cast<float>(atom.a_w.w_long);
    return 0.0f;
}

int atom_count(const t_atom& atom) {
    if (atom.a_type == A_LONG) return korvel::saturating_trunc<int>(static_cast<double>(atom.a_w.w_long));
    if (atom.a_type == A_FLOAT) return korvel::saturating_trunc<int>(atom.a_w.w_float);
    return 0;
}

bool atom_velocity_flag(const t_atom& atom) { return atom_number(atom) == 1.0f; }

const t_atom* creation_atoms::at(std::int64_t pos) const { return pos >= 0 && pos < count_ ? atoms_ + pos : nullptr; }

float creation_atoms::number(std::int64_t pos) const {
    const t_atom* a = at(pos);
    return a ? atom_number(*a) : 0.0f;
}

int creation_atoms::count(std::int64_t pos) const {
    const t_atom* a = at(pos);
    return a ? atom_count(*a) : 0;
}

bool creation_atoms::velocity_flag(std::int64_t pos) const {
    const t_atom* a = at(pos);
    return a && atom_velocity_flag(*a);
}

int creation_atoms::remaining(std::int64_t pos) const {
    if (pos < 0 || pos >= count_) return 0;
    return static_cast<int>(count_ - pos);
}

const t_atom* creation_atoms::from(std::int64_t pos) const {
    // Past the end the list handlers see a count of 0 and read nothing; the end pointer keeps
    // the argument well-defined without pointing past it.
    const t_atom* a = at(pos);
    return a ? a : atoms_ + count_;
}

}  // namespace korvel::solid

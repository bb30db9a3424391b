// Reading the atoms of creation lists and messages as numbers, counts and readout flags.
#pragma once

#include <cstdint>

#include "host/atom.h"

namespace korvel::solid {

// A real-valued parameter: an integer atom converted, a float atom as it is, anything else 0.
float atom_number(const t_atom& atom);

// A count, index or pickup number: an integer atom as it is, a float atom truncated toward
// zero, anything else 0. Both saturate at the int range, and a NaN reads 0, so a wild atom can
// never wrap into a small or negative index.
int atom_count(const t_atom& atom);

// A pickup flag selects the velocity readout only when it reads exactly 1.
bool atom_velocity_flag(const t_atom& atom);

// The creation atoms, read at positions that the layout computes in 64 bits. A position past
// the end reads as "no atom": 0 as a number and as a count, the displacement readout as a flag.
class creation_atoms {
public:
    creation_atoms(int argc, const t_atom* argv) : count_(argc > 0 ? argc : 0), atoms_(argv) {}

    std::int64_t size() const { return count_; }
    float number(std::int64_t pos) const;
    int count(std::int64_t pos) const;
    bool velocity_flag(std::int64_t pos) const;

    // The atoms from pos on, as a list handler takes them: the count of atoms that really
    // remain (0 past the end) and the first of them.
    int remaining(std::int64_t pos) const;
    const t_atom* from(std::int64_t pos) const;

private:
    const t_atom* at(std::int64_t pos) const;

    std::int64_t count_;
    const t_atom* atoms_;
};

}  // namespace korvel::solid

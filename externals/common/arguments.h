// Creation arguments read as the crumpling and utility objects read them.
#pragma once

#include "flext.h"

namespace korvel {

// Control thread. The creation argument at pos as a real value: an integer atom converted, a
// float atom as it is, anything else, and a position past the end of the list, 0.
inline float number_argument(int argc, const t_atom* argv, int pos) {
    if (pos < 0 || pos >= argc) return 0.0f;
    return atom_getfloat(&argv[pos]);
}

}  // namespace korvel

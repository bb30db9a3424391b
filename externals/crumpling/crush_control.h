// Shared frame of the crumpling control objects: banner, class registration, creation, freeing.
#pragma once

#include "banner.h"
#include "flext.h"

namespace korvel {

// A creation argument as a real value: an integer atom converted, a float atom as it is,
// anything else, and a position past the end of the list, 0.
inline float crush_argument(int argc, const t_atom* argv, int pos) {
    if (pos < 0 || pos >= argc) return 0.0f;
    return atom_getfloat(&argv[pos]);
}

// Control thread. Null when the layer's allocator has no memory; the layer reports the refusal.
template <class T>
flext_obj_single* create_crush_instance(int argc, t_atom* argv) {
    return new T(argc, argv);
}

inline void free_crush_instance(flext_hdr* hdr) {
    if (hdr->data != nullptr) delete hdr->data;
}

// Control thread. A message object with a variable argument list, its methods bound on the
// class's table after the layer's set-up chain.
template <class T>
void setup_crush_class(t_classid c) {
    flext_obj_single::__setup__(c);
    flext_base_single::Setup(c);
    T::bind_methods(flext_base_single::ClMeths(c));
}

template <class T>
void register_crush_class(const char* id_name) {
    obj_add(false, false, false, false, id_name, id_name, setup_crush_class<T>, create_crush_instance<T>,
            free_crush_instance, A_GIMME, A_NOTHING);
}

}  // namespace korvel

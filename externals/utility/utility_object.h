// Shared frame of the signal utilities: banner, class setup, registration, creation and freeing.
#pragma once

#include <climits>

#include "banner.h"
#include "flext.h"

namespace korvel {

// The first creation atom as a real value: a float as it is, an integer converted; none or any
// other kind reads as nullptr.
inline const t_atom* first_number(int argc, const t_atom* argv) {
    if (argc < 1 || argv == nullptr || !atom_isnumber(&argv[0])) return nullptr;
    return &argv[0];
}

// The layer's set-up chain of signal classes; bind binds the class's own methods after it.
template <void (*bind)(t_classid)>
void setup_utility_class(t_classid c) {
    flext_obj_single::__setup__(c);
    flext_base_single::Setup(c);
    flext_dsp_single::Setup(c);
    bind(c);
}

inline void bind_nothing(t_classid) {}

// Control thread. An instance whose constructor could not obtain what it needs is refused; the
// constructor has posted why.
template <class T>
flext_obj_single* create_utility_instance(int argc, t_atom* argv) {
    T* x = new T(argc, argv);
    if (x == nullptr) return nullptr;
    if (!x->created()) {
        delete x;
        return nullptr;
    }
    return x;
}

inline void free_utility_instance(flext_hdr* hdr) {
    if (hdr->data != nullptr) delete hdr->data;
}

// Control thread. A signal class with a variable creation list.
template <class T, void (*bind)(t_classid)>
void register_utility_class(const char* id_name, const char* names) {
    obj_add(false, true, false, false, id_name, names, setup_utility_class<bind>, create_utility_instance<T>,
            free_utility_instance, A_GIMME, A_NOTHING);
}

}  // namespace korvel

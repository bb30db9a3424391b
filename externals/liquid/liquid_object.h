// Shared frame of the liquid objects: banner, class registration, creation and freeing.
#pragma once

#include <initializer_list>

#include "liquid/bubble_obj.h"
#include "banner.h"
#include "flext.h"

namespace korvel {

// Handler of a float inlet that sets one parameter of the object's bubble (droplet~, splash~).
template <class T, void (bubble_obj::*set)(float)>
bool set_bubble(flext_base_single* x, float value) {
    (static_cast<T*>(x)->bubble->*set)(value);
    return true;
}

// One float inlet of a liquid object: its assist text and the handler of its untagged float.
struct liquid_float_inlet {
    const char* assist;
    flext_cb_float handler;
};

// Constructor only. Inlet 0 takes "bang" (and nothing else), then the float inlets in order,
// then the one signal outlet; the messages are bound on the instance's own table.
inline void add_liquid_ports(flext_base_single& x, flext_cb_none on_bang,
                             std::initializer_list<liquid_float_inlet> inlets) {
    x.AddInlet(flext_base_single::xlet_any, 1, nullptr);
    for (const liquid_float_inlet& inlet : inlets) x.AddInlet(flext_base_single::xlet_float, 1, inlet.assist);
    x.AddOutlet(flext_base_single::xlet_sig, 1, "signal out");
    x.AddMethod(0, flext_root_single::sym_bang, on_bang);
    int number = 1;
    for (const liquid_float_inlet& inlet : inlets) x.AddMethod(number++, flext_root_single::sym_float, inlet.handler);
}

// The liquid classes bind their messages per instance, so class setup is the layer's chain only.
inline void setup_liquid_class(t_classid c) {
    flext_obj_single::__setup__(c);
    flext_base_single::Setup(c);
    flext_dsp_single::Setup(c);
}

// Control thread. An instance whose models could not be made is refused: the constructor has
// posted why.
template <class T>
flext_obj_single* create_liquid_instance(int, t_atom*) {
    T* x = new T;
    if (x == nullptr) return nullptr;
    if (!x->created()) {
        delete x;
        return nullptr;
    }
    return x;
}

inline void free_liquid_instance(flext_hdr* hdr) {
    if (hdr->data != nullptr) delete hdr->data;
}

// Control thread. No creation-argument kinds: the layer refuses an instance given any.
template <class T>
void register_liquid_class(const char* id_name, const char* names) {
    obj_add(false, true, false, false, id_name, names, setup_liquid_class, create_liquid_instance<T>,
            free_liquid_instance, A_NOTHING);
}

// Control thread. The failure line of a model that could not be made.
inline void post_model_failure(const char* object_name, const char* model) {
    flext_root_single::post("%s: !!! Creation of new %s failed!", object_name, model);
}

}  // namespace korvel

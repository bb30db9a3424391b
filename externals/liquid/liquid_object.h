// What the liquid objects share beyond the common frame: their ports and the bubble's setters.
#pragma once

#include <initializer_list>

#include "flext.h"
#include "liquid/bubble_obj.h"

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

}  // namespace korvel

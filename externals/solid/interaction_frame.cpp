// Solid-interaction frame: the parts of the shared class body that do not depend on its types.
#include "interaction_frame.h"

namespace korvel::solid {

namespace {

// The bound test of one sample: +1 above the upper bound (or not a number), -1 below the lower
// one, 0 within. Comparing "not within" first sends a NaN to the upper branch.
int beyond_bound(double x) {
    if (!(x <= strike_pos_max)) return 1;
    if (x < strike_pos_min) return -1;
    return 0;
}

double post_bound(int side, const char* class_name) {
    if (side > 0) {
        flext_root_single::post("%s: object1 stopped at STRIKE_POS_MAX!", class_name);
        return strike_pos_max;
    }
    flext_root_single::post("%s: object1 stopped at STRIKE_POS_MIN!", class_name);
    return strike_pos_min;
}

// The point mass stops at the bound, at rest and with no force.
void stop_at(inertial_obj* striker, double bound) { inertial_obj_set_state(striker, bound, 0.0, 0.0); }
// Only mode 0 is stopped: the striker's other modes ring on.
void stop_at(modal_obj* striker, double bound) { modal_obj_set_state(striker, 0, bound, 0.0, 0.0); }

template <class Striker>
double hold(Striker* striker, const char* class_name) {
    const double x1 = displacement(striker);
    const int side = beyond_bound(x1);
    if (side == 0) return x1;
    const double bound = post_bound(side, class_name);
    stop_at(striker, bound);
    return bound;
}

}  // namespace

double hold_striker(inertial_obj* striker, const char* class_name) { return hold(striker, class_name); }
double hold_striker(modal_obj* striker, const char* class_name) { return hold(striker, class_name); }

}  // namespace korvel::solid
